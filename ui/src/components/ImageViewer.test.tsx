import { cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ImageViewer, type ImageViewerProps } from './ImageViewer';

function props(over: Partial<ImageViewerProps> = {}): ImageViewerProps {
  return {
    src: 'blob:a',
    scale: 1,
    offset: { x: 0, y: 0 },
    rotation: 0,
    fitMode: true,
    crispDisplay: true,
    onScaleChange: vi.fn(),
    onOffsetChange: vi.fn(),
    onNaturalSize: vi.fn(),
    onFitScale: vi.fn(),
    onError: vi.fn(),
    onLoad: vi.fn(),
    ...over,
  };
}

function loadPicture(img: HTMLImageElement, width: number, height: number) {
  Object.defineProperty(img, 'naturalWidth', { value: width, configurable: true });
  Object.defineProperty(img, 'naturalHeight', { value: height, configurable: true });
  fireEvent.load(img);
}

const image = (c: Element) => c.querySelector<HTMLImageElement>('.viewer-image')!;

beforeEach(() => {
  // The viewer box measures 1100 × 600.
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('viewer') ? 1100 : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('viewer') ? 600 : 0;
  });
  Object.defineProperty(window, 'devicePixelRatio', { value: 1, configurable: true });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('ImageViewer', () => {
  it.each([
    [0, 0.192],
    [90, 0.144],
  ])('fits a loaded 4000 × 3000 picture turned %i at %f, then reports the load', (rotation, want) => {
    const p = props({ rotation });
    const { container } = render(<ImageViewer {...p} />);
    expect(image(container).style.width).toBe('');
    loadPicture(image(container), 4000, 3000);
    expect(p.onNaturalSize).toHaveBeenCalledWith({ width: 4000, height: 3000 });
    expect((p.onFitScale as ReturnType<typeof vi.fn>).mock.calls.at(-1)![0]).toBeCloseTo(want, 9);
    expect(p.onOffsetChange).toHaveBeenLastCalledWith({ x: 0, y: 0 });
    expect(p.onLoad).toHaveBeenCalledTimes(1);
  });

  it('never fits outside fit mode; refits when the rotation changes in fit mode', () => {
    const p = props({ fitMode: false });
    const { container, rerender } = render(<ImageViewer {...p} />);
    loadPicture(image(container), 300, 200);
    expect(p.onFitScale).not.toHaveBeenCalled();
    rerender(<ImageViewer {...p} fitMode rotation={90} />);
    expect(p.onFitScale).toHaveBeenLastCalledWith(1);
  });

  it('draws the exact transform; crisp at 0.26 rounds a 401-pixel width to 104', () => {
    const p = props({ scale: 0.26, offset: { x: 3.4, y: -2.5 }, rotation: 90, fitMode: false });
    const { container } = render(<ImageViewer {...p} />);
    loadPicture(image(container), 401, 300);
    const img = image(container);
    expect(img.style.transform).toBe('translate(-50%, -50%) translate3d(3px, -2px, 0) rotate(90deg) translateZ(0.01px)');
    expect(img.style.width).toBe('104px');
    expect(img.style.imageRendering).toBe('pixelated');
    expect(container.querySelector('.viewer')!.classList.contains('crisp')).toBe(true);
    expect(img.getAttribute('decoding')).toBe('sync');
  });

  it('without crisp display draws unrounded sizes and offsets, smooth', () => {
    const p = props({ scale: 0.26, offset: { x: 3.4, y: 0 }, fitMode: false, crispDisplay: false });
    const { container } = render(<ImageViewer {...p} />);
    loadPicture(image(container), 401, 300);
    expect(image(container).style.width).toBe(`${401 * 0.26}px`);
    expect(image(container).style.transform).toContain('translate3d(3.4px, 0px, 0)');
    expect(image(container).style.imageRendering).toBe('auto');
    expect(container.querySelector('.viewer')!.classList.contains('crisp')).toBe(false);
  });

  it.each([
    [0.55, 0.5],
    [0.4, 0.4],
  ])('switching crisp display on at %f reports %f and an aligned offset; the re-raster flips', (scale, want) => {
    const p = props({ scale, crispDisplay: false, offset: { x: 1.3, y: 0 } });
    const { container, rerender } = render(<ImageViewer {...p} />);
    expect(p.onScaleChange).not.toHaveBeenCalled();
    expect(image(container).style.transform).toMatch(/translateZ\(0\.01px\)$/);
    rerender(<ImageViewer {...p} crispDisplay />);
    expect(p.onScaleChange).toHaveBeenCalledWith(want);
    expect(p.onOffsetChange).toHaveBeenLastCalledWith({ x: 1, y: 0 });
    expect(image(container).style.transform).toMatch(/translateZ\(0px\)$/);
  });

  it.each([
    [0.9, -1, 1],
    [0.3, 1, 0.25],
    [18.5, -1, 20],
    [0.05, 1, 0.05],
    [1, 0, 1.1],
  ])('wheel from %f with delta %i reports %f', (scale, deltaY, want) => {
    const p = props({ scale });
    const { container } = render(<ImageViewer {...p} />);
    fireEvent.wheel(container.querySelector('.viewer')!, { deltaY });
    expect((p.onScaleChange as ReturnType<typeof vi.fn>).mock.calls[0][0]).toBeCloseTo(want, 9);
  });

  it('pans with the primary button only, aligned when crisp, and aligns once more on release', () => {
    Object.defineProperty(window, 'devicePixelRatio', { value: 2, configurable: true });
    const p = props({ offset: { x: 10, y: 5 } });
    const { container } = render(<ImageViewer {...p} />);
    const box = container.querySelector('.viewer')!;
    fireEvent.pointerDown(box, { button: 2, clientX: 0, clientY: 0, pointerId: 1 });
    fireEvent.pointerMove(box, { clientX: 50, clientY: 50, pointerId: 1 });
    expect(p.onOffsetChange).not.toHaveBeenCalled();
    fireEvent.pointerDown(box, { button: 0, clientX: 100, clientY: 100, pointerId: 1 });
    expect(box.classList.contains('dragging')).toBe(true);
    fireEvent.pointerMove(box, { clientX: 120.3, clientY: 90, pointerId: 1 });
    expect(p.onOffsetChange).toHaveBeenLastCalledWith({ x: 30.5, y: -5 });
    fireEvent.pointerUp(box, { pointerId: 1 });
    expect(box.classList.contains('dragging')).toBe(false);
    expect(p.onOffsetChange).toHaveBeenLastCalledWith({ x: 10, y: 5 });
    fireEvent.pointerMove(box, { clientX: 300, clientY: 300, pointerId: 1 });
    expect(p.onOffsetChange).toHaveBeenCalledTimes(2);
  });

  it('reports a picture that cannot load; a new source gets a new element', () => {
    const p = props();
    const { container, rerender } = render(<ImageViewer {...p} />);
    const first = image(container);
    fireEvent.error(first);
    expect(p.onError).toHaveBeenCalledWith('无法加载图片，文件可能已损坏或不支持');
    rerender(<ImageViewer {...p} src="blob:b" />);
    expect(image(container)).not.toBe(first);
  });

  it('a new source is sized and fitted only from its own picture', () => {
    const p = props({ scale: 0.15 });
    const { container, rerender } = render(<ImageViewer {...p} />);
    loadPicture(image(container), 6000, 4000);
    const fits = p.onFitScale as ReturnType<typeof vi.fn>;
    fits.mockClear();
    rerender(<ImageViewer {...p} src="blob:vector" />);
    // Not drawn at the previous picture's size, nor fitted with it.
    expect(image(container).style.width).toBe('');
    expect(fits).not.toHaveBeenCalled();
    loadPicture(image(container), 800, 600);
    expect(p.onNaturalSize).toHaveBeenLastCalledWith({ width: 800, height: 600 });
    expect(fits).toHaveBeenLastCalledWith(0.96);
    rerender(<ImageViewer {...p} src="blob:vector" scale={1} />);
    expect(image(container).style.width).toBe('800px');
  });

  it('ignores the load and error of an element replaced by a new source', () => {
    const p = props();
    const { container, rerender } = render(<ImageViewer {...p} />);
    const first = image(container);
    rerender(<ImageViewer {...p} src="blob:b" />);
    loadPicture(first, 4000, 3000);
    fireEvent.error(first);
    expect(p.onNaturalSize).not.toHaveBeenCalled();
    expect(p.onLoad).not.toHaveBeenCalled();
    expect(p.onError).not.toHaveBeenCalled();
    loadPicture(image(container), 300, 200);
    expect(p.onNaturalSize).toHaveBeenCalledWith({ width: 300, height: 200 });
  });
});
