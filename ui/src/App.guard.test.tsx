import { cleanup, fireEvent, render, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell, type FakeShell } from './testing/fakeShell';

// A viewer with a fault of its own: it throws while rendering one particular picture.
vi.mock('./components/ImageViewer', () => ({
  ImageViewer: ({ src }: { src: string }) => {
    if (src.includes('faulty')) throw new TypeError('a fault in the viewer');
    return <img class="viewer-image" src={src} />;
  },
}));

let fake: FakeShell;
beforeEach(() => {
  localStorage.clear();
  fake = installFakeShell();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.restoreAllMocks();
});

const status = (c: Element) => [...c.querySelectorAll('.statusbar-left > span')].map((s) => s.textContent);

describe('App when a component of the stage throws', () => {
  it('shows the error screen in the stage, keeps the keys working and recovers on the next item', async () => {
    fake.handlers.get_startup_path = () => '/pics/faulty.png';
    fake.handlers.list_sibling_media = () => ['/pics/faulty.png', '/pics/good.png'];
    vi.resetModules();
    const { App } = await import('./App');
    const { container } = render(<App />);

    await waitFor(() => expect(container.querySelector('.stage .error-state p')?.textContent).toBe('显示出错，请切换到其他文件或重新选择'));
    expect(container.querySelector('.error-state button')?.textContent).toBe('重新选择');
    expect(status(container).slice(0, 2)).toEqual(['faulty.png', '1 / 2']);
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    await waitFor(() => expect(container.querySelector('.viewer-image')?.getAttribute('src')).toBe('asset://localhost/%2Fpics%2Fgood.png'));
    expect(status(container).slice(0, 2)).toEqual(['good.png', '2 / 2']);
    expect(container.querySelector('.error-state')).toBeNull();
  });
});
