import { cleanup, fireEvent, render, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCanvas } from './testing/fakeCanvas';
import { installFakeShell, removeFakeShell, type FakeShell } from './testing/fakeShell';

vi.mock('./editCanvas', async (original) => ({
  ...(await original<typeof import('./editCanvas')>()),
  loadImageElement: vi.fn(async () => ({ naturalWidth: 40, naturalHeight: 30 })),
}));

let fake: FakeShell;

beforeEach(() => {
  localStorage.clear();
  fake = installFakeShell();
  installFakeCanvas();
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.restoreAllMocks();
});

const button = (c: Element, text: string) =>
  [...c.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text)!;

describe('App hosting the picture editor', () => {
  it('edits the current picture, saves through the save dialog and leaves back to the viewer', async () => {
    fake.handlers.get_startup_path = () => '/pics/a.png';
    fake.handlers.list_sibling_media = () => ['/pics/a.png', '/pics/b.png'];
    vi.resetModules();
    const { App } = await import('./App');
    const { loadImageElement } = await import('./editCanvas');
    const { container } = render(<App />);
    await waitFor(() => expect(container.querySelector('.viewer-image')).not.toBeNull());

    fireEvent.click(container.querySelector('[aria-label="编辑"]')!);
    await waitFor(() => expect(container.querySelector('.stage-edit .edit-panel-meta')?.textContent).toBe('40 × 30'));
    expect(loadImageElement).toHaveBeenCalledWith('asset://localhost/%2Fpics%2Fa.png');
    expect(container.querySelector('[aria-label="编辑"]')!.getAttribute('aria-pressed')).toBe('true');

    fireEvent.click(button(container, '向右旋转'));
    fake.shell.dialog.save.mockResolvedValueOnce('/pics/a-turned.png');
    fireEvent.click(button(container, '另存为'));
    await waitFor(() => expect(fake.shell.fs.writeFile).toHaveBeenCalledTimes(1));
    expect(fake.shell.dialog.save).toHaveBeenCalledWith({ defaultPath: 'a-edit.png', filters: [{ name: 'Image', extensions: ['png'] }] });
    const [target, bytes] = fake.shell.fs.writeFile.mock.calls[0] as unknown as [string, Uint8Array];
    expect([target, bytes.length]).toEqual(['/pics/a-turned.png', 2048]);

    // Saved, so leaving asks nothing.
    const confirm = vi.spyOn(window, 'confirm');
    await waitFor(() => expect(button(container, '撤销').disabled).toBe(true));
    fireEvent.click(button(container, '退出编辑'));
    await waitFor(() => expect(container.querySelector('.viewer-image')).not.toBeNull());
    expect(confirm).not.toHaveBeenCalled();
    expect(container.querySelector('.statusbar')).not.toBeNull();
    expect(container.querySelector('.image-editor')).toBeNull();
  });
});
