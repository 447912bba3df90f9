import { cleanup, fireEvent, render, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadImageElement } from '../editCanvas';
import { saveBytesAs } from '../shell';
import { installFakeCanvas, type FakeCanvas } from '../testing/fakeCanvas';
import { ImageEditor } from './ImageEditor';

vi.mock('../shell', () => ({ saveBytesAs: vi.fn() }));
vi.mock('../editCanvas', async (original) => ({ ...(await original<typeof import('../editCanvas')>()), loadImageElement: vi.fn() }));

const loadImage = vi.mocked(loadImageElement);
const save = vi.mocked(saveBytesAs);
let canvas: FakeCanvas;
let onExit: () => void;
let confirm: (message?: string) => boolean;

beforeEach(() => {
  canvas = installFakeCanvas();
  // A canvas area that fits a 300 × 200 picture at scale 1, so picture and screen points agree.
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('edit-canvas-wrap') ? 1024 : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('edit-canvas-wrap') ? 624 : 0;
  });
  vi.spyOn(HTMLCanvasElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLCanvasElement) {
    return { left: 0, top: 0, width: this.width, height: this.height } as DOMRect;
  });
  loadImage.mockResolvedValue({ naturalWidth: 300, naturalHeight: 200 } as HTMLImageElement);
  save.mockReset();
  onExit = vi.fn();
  confirm = vi.spyOn(window, 'confirm').mockReturnValue(false) as unknown as typeof confirm;
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function openEditor(path = '/pics/cat.jpg') {
  const view = render(<ImageEditor src="asset://cat" path={path} onExit={onExit} />);
  await waitFor(() => expect(meta(view.container)).toBe('300 × 200'));
  return view;
}

const meta = (c: Element) => c.querySelector('.edit-panel-meta')?.textContent;
const byText = (c: Element, text: string) =>
  [...c.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text)!;
const click = (c: Element, text: string) => fireEvent.click(byText(c, text));
const field = (c: Element, label: string) =>
  [...c.querySelectorAll('label')].find((l) => l.textContent?.startsWith(label))!.querySelector<HTMLInputElement>('input, select')!;
const picture = (c: Element) => c.querySelector<HTMLCanvasElement>('.edit-canvas')!;
const escape = () => fireEvent.keyDown(window, { key: 'Escape' });
const undoEnabled = (c: Element) => !byText(c, '撤销').disabled;

describe('ImageEditor', () => {
  it('starts in the crop tool and loads the picture; a failed load keeps the loading text and exits freely', async () => {
    const { container } = await openEditor();
    expect(loadImage).toHaveBeenCalledWith('asset://cat');
    expect(container.querySelector('.edit-tool-btn.active')?.textContent).toBe('裁剪旋转');
    expect(container.querySelector('.edit-loading')).toBeNull();
    cleanup();

    loadImage.mockRejectedValue(new Error('broken'));
    const again = render(<ImageEditor src="asset://broken" path="/pics/broken.png" onExit={onExit} />);
    await Promise.resolve();
    expect(again.container.querySelector('.edit-loading')?.textContent).toBe('加载编辑画布…');
    click(again.container, '退出编辑');
    expect(onExit).toHaveBeenCalledTimes(1);
    expect(confirm).not.toHaveBeenCalled();
  });

  it('keeps the last twelve undo entries: after thirteen turns the first cannot be undone', async () => {
    const { container } = await openEditor();
    for (let i = 0; i < 13; i++) click(container, '向右旋转');
    await waitFor(() => expect(meta(container)).toBe('200 × 300'));
    for (let i = 0; i < 12; i++) click(container, '撤销');
    expect(undoEnabled(container)).toBe(false);
    expect(meta(container)).toBe('200 × 300');
    // An emptied stack leaves nothing unsaved.
    click(container, '退出编辑');
    expect(confirm).not.toHaveBeenCalled();
    expect(onExit).toHaveBeenCalled();
  });

  it('a resize field always shows the size in force, also when emptied while that size is already 1', async () => {
    const { container } = await openEditor();
    click(container, '修改尺寸');
    const width = () => field(container, '宽度');
    const height = () => field(container, '高度');
    for (const [typed, shown, other] of [['', '1', '1'], ['', '1', '1'], ['0', '1', '1'], ['150', '150', '100'], ['', '1', '1']]) {
      fireEvent.input(width(), { target: { value: typed } });
      expect([width().value, height().value]).toEqual([shown, other]);
    }
  });

  it('resize fields: 0 becomes 1, the locked ratio comes from the picture, a negative size blocks the apply', async () => {
    const { container } = await openEditor();
    click(container, '修改尺寸');
    const width = () => field(container, '宽度');
    const height = () => field(container, '高度');
    expect([width().value, height().value]).toEqual(['300', '200']);
    fireEvent.input(width(), { target: { value: '0' } });
    expect([width().value, height().value]).toEqual(['1', '1']);
    fireEvent.input(width(), { target: { value: '150' } });
    expect(height().value).toBe('100');
    fireEvent.input(height(), { target: { value: '50' } });
    expect(width().value).toBe('75');
    fireEvent.change(field(container, '锁定比例'), { target: { checked: false } });
    fireEvent.input(width(), { target: { value: '60' } });
    expect(height().value).toBe('50');
    fireEvent.input(width(), { target: { value: '-5' } });
    click(container, '应用尺寸');
    expect(undoEnabled(container)).toBe(false);
    fireEvent.input(width(), { target: { value: '60' } });
    click(container, '应用尺寸');
    await waitFor(() => expect(meta(container)).toBe('60 × 50'));
    expect([width().value, height().value]).toEqual(['60', '50']);
    expect(undoEnabled(container)).toBe(true);
  });

  it('a crop needs a selection of at least 2 × 2 pixels', async () => {
    const { container } = await openEditor();
    const select = (x1: number, y1: number, x2: number, y2: number) => {
      fireEvent.pointerDown(picture(container), { clientX: x1, clientY: y1, pointerId: 1 });
      fireEvent.pointerMove(picture(container), { clientX: x2, clientY: y2, pointerId: 1 });
      fireEvent.pointerUp(picture(container), { clientX: x2, clientY: y2, pointerId: 1 });
    };
    select(10, 10, 60, 11);
    expect(byText(container, '应用裁剪').disabled).toBe(true);
    select(60, 80, 10, 20);
    const rect = container.querySelector<HTMLElement>('.edit-crop-rect')!;
    expect([rect.style.left, rect.style.top, rect.style.width, rect.style.height]).toEqual(['10px', '20px', '50px', '60px']);
    // Moving the selection keeps its size and stays inside the picture.
    fireEvent.pointerDown(rect, { clientX: 20, clientY: 30, pointerId: 2 });
    fireEvent.pointerMove(rect, { clientX: 400, clientY: -100, pointerId: 2 });
    fireEvent.pointerUp(rect, { pointerId: 2 });
    expect([rect.style.left, rect.style.top, rect.style.width]).toEqual(['250px', '0px', '50px']);
    click(container, '应用裁剪');
    await waitFor(() => expect(meta(container)).toBe('50 × 60'));
    expect(container.querySelector('.edit-crop-rect')).toBeNull();
  });

  it('text layers: a blank one goes on Escape or a tool change, typed text is drawn in on leaving the tool', async () => {
    const { container } = await openEditor();
    click(container, '添加文字');
    const input = () => container.querySelector<HTMLInputElement>('.edit-inline-text');
    fireEvent.dblClick(picture(container), { clientX: 40, clientY: 50 });
    await waitFor(() => expect(document.activeElement).toBe(input()));
    expect(container.querySelector('.edit-hint')?.textContent).toBe('左侧手柄拖动位置；Enter 完成，Esc 取消空文字');
    escape();
    expect(container.querySelector('.edit-text-wrap')).toBeNull();
    expect(onExit).not.toHaveBeenCalled();

    fireEvent.dblClick(picture(container), { clientX: 40, clientY: 50 });
    await waitFor(() => expect(input()).not.toBeNull());
    fireEvent.input(field(container, '字号'), { target: { value: '' } });
    fireEvent.input(input()!, { target: { value: 'Hi there' } });
    fireEvent.keyDown(input()!, { key: 'Enter' });
    const layer = container.querySelector<HTMLElement>('.edit-text-layer')!;
    expect(layer.textContent).toBe('Hi there');
    expect(layer.parentElement!.style.left).toBe('40px');
    // A blank layer next to it is dropped when the tool changes; the typed one is drawn.
    fireEvent.dblClick(picture(container), { clientX: 200, clientY: 100 });
    click(container, '涂抹消除');
    expect(container.querySelector('.edit-text-wrap')).toBeNull();
    expect(canvas.texts).toEqual(['Hi there']);
    expect(undoEnabled(container)).toBe(true);
  });

  it('a layer field that loses focus to the tool panel keeps editing; losing it elsewhere commits', async () => {
    const { container } = await openEditor();
    click(container, '添加文字');
    fireEvent.dblClick(picture(container), { clientX: 40, clientY: 50 });
    const input = () => container.querySelector<HTMLInputElement>('.edit-inline-text');
    await waitFor(() => expect(document.activeElement).toBe(input()));
    field(container, '字号').focus();
    await new Promise((ok) => setTimeout(ok, 5));
    expect(input()).not.toBeNull();
    input()!.focus();
    input()!.blur();
    await waitFor(() => expect(container.querySelector('.edit-text-wrap')).toBeNull());
  });

  it('undo discards text that was not yet drawn in', async () => {
    const { container } = await openEditor();
    click(container, '向右旋转');
    click(container, '添加文字');
    fireEvent.dblClick(picture(container), { clientX: 40, clientY: 50 });
    await waitFor(() => expect(container.querySelector('.edit-inline-text')).not.toBeNull());
    fireEvent.input(container.querySelector('.edit-inline-text')!, { target: { value: 'gone' } });
    click(container, '撤销');
    await waitFor(() => expect(meta(container)).toBe('300 × 200'));
    expect(container.querySelector('.edit-text-wrap')).toBeNull();
    click(container, '裁剪旋转');
    expect(canvas.texts).toEqual([]);
  });

  it.each([
    ['the top button in the crop tool', '另存为', null, 'D:\\photos\\cat.heic', 'cat-edit.png', 'png'],
    ['the top button in the compress tool', '另存为', 'image/jpeg', '/pics/a.b.jpg', 'a.b-edit.jpg', 'jpg'],
    ['the compress button as WebP', '压缩并另存为', 'image/webp', '/pics/.png', 'tolvia-edit-edit.webp', 'webp'],
  ])('saves from %s', async (_, button, format, path, name, ext) => {
    save.mockResolvedValue(true);
    const { container } = await openEditor(path);
    click(container, '向右旋转');
    if (format) {
      click(container, '图片压缩');
      fireEvent.change(field(container, '格式'), { target: { value: format } });
    }
    click(container, button);
    await waitFor(() => expect(save).toHaveBeenCalledTimes(1));
    const [saved, bytes, extensions] = save.mock.calls[0];
    expect([saved, bytes.length, extensions]).toEqual([name, 2048, [ext]]);
    await waitFor(() => expect(undoEnabled(container)).toBe(false));
    click(container, '退出编辑');
    expect(confirm).not.toHaveBeenCalled();
  });

  it.each([
    ['a cancelled dialog', () => save.mockResolvedValue(false)],
    ['a failed write', () => save.mockRejectedValue('磁盘已满')],
    ['an encoder that yields nothing', () => (canvas.blobSize = 0)],
  ])('%s changes nothing: the change stays unsaved and undoable', async (_, arrange) => {
    arrange();
    const { container } = await openEditor();
    click(container, '向右旋转');
    click(container, '另存为');
    await new Promise((ok) => setTimeout(ok, 10));
    expect(undoEnabled(container)).toBe(true);
    click(container, '退出编辑');
    expect(confirm).toHaveBeenCalledWith('有未保存的修改，确定退出编辑？');
    expect(onExit).not.toHaveBeenCalled();
  });

  it('a save draws pending text into the picture', async () => {
    save.mockResolvedValue(true);
    const { container } = await openEditor();
    click(container, '添加文字');
    fireEvent.dblClick(picture(container), { clientX: 40, clientY: 50 });
    await waitFor(() => expect(container.querySelector('.edit-inline-text')).not.toBeNull());
    fireEvent.input(container.querySelector('.edit-inline-text')!, { target: { value: 'kept' } });
    click(container, '另存为');
    await waitFor(() => expect(container.querySelector('.edit-text-wrap')).toBeNull());
    // Once into the saved copy, once into the picture.
    expect(canvas.texts).toEqual(['kept', 'kept']);
  });

  it('Escape clears an empty selection from a plain click first, then exits', async () => {
    const { container } = await openEditor();
    fireEvent.pointerDown(picture(container), { clientX: 30, clientY: 30, pointerId: 1 });
    fireEvent.pointerUp(picture(container), { pointerId: 1 });
    escape();
    expect(onExit).not.toHaveBeenCalled();
    escape();
    expect(onExit).toHaveBeenCalledTimes(1);
  });

  it('the compress tool estimates the encoded size 200 ms after a change', async () => {
    const { container } = await openEditor();
    click(container, '图片压缩');
    const panel = () => container.querySelector('.edit-float-panel')!.textContent;
    expect(panel()).toContain('预估：--');
    expect(panel()).toContain('质量 82%');
    await waitFor(() => expect(panel()).toContain('预估：2.0 KB'));
    canvas.blobSize = 3 * 1048576;
    fireEvent.change(field(container, '格式'), { target: { value: 'image/png' } });
    expect(panel()).not.toContain('质量');
    await waitFor(() => expect(panel()).toContain('预估：3.00 MB'));
    // A failed computation keeps the previous text.
    canvas.blobSize = 0;
    fireEvent.change(field(container, '格式'), { target: { value: 'image/webp' } });
    await new Promise((ok) => setTimeout(ok, 300));
    expect(panel()).toContain('预估：3.00 MB');
  });
});
