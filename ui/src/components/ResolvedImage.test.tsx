import { act, cleanup, fireEvent, render, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, installFakeShell, removeFakeShell, type FakeShell } from '../testing/fakeShell';

let fake: FakeShell;
let ResolvedImage: typeof import('./ResolvedImage').ResolvedImage;

beforeEach(async () => {
  fake = installFakeShell();
  vi.resetModules();
  ({ ResolvedImage } = await import('./ResolvedImage'));
});
afterEach(() => {
  cleanup();
  removeFakeShell();
});

describe('ResolvedImage on the desktop', () => {
  it('shows the placeholder until the preview arrives; a late preview for an older path is dropped', async () => {
    const slow = { '/a.tif': deferred<string>(), '/b.tif': deferred<string>() };
    fake.handlers.decode_image_preview = (args) => slow[args.path as '/a.tif'].promise;
    const { container, rerender } = render(<ResolvedImage path="/a.tif" className="thumb" />);
    expect(container.querySelector('.resolved-image-placeholder.thumb')).not.toBeNull();
    rerender(<ResolvedImage path="/b.tif" className="thumb" />);
    await act(async () => slow['/b.tif'].resolve('data:b'));
    await act(async () => slow['/a.tif'].resolve('data:a'));
    await waitFor(() => expect(container.querySelector('img')?.getAttribute('src')).toBe('data:b'));
    expect(container.querySelector('img')!.getAttribute('class')).toBe('thumb');
  });

  it.each([
    ['a text rejection', () => Promise.reject('坏文件'), '坏文件'],
    ['another failure', () => Promise.reject(new Error('x')), '图片解码失败'],
  ])('%s shows the placeholder and reports', async (_n, handler, message) => {
    fake.handlers.decode_image_preview = handler;
    const onError = vi.fn();
    const { container } = render(<ResolvedImage path="/a.heic" onError={onError} />);
    await waitFor(() => expect(onError).toHaveBeenCalledWith(message));
    expect(container.querySelector('img')).toBeNull();
  });

  it('a picture that fails to show falls back to the placeholder', async () => {
    const onError = vi.fn();
    const { container } = render(<ResolvedImage path="/a.png" onError={onError} />);
    await waitFor(() => expect(container.querySelector('img')?.getAttribute('src')).toBe('asset://localhost/%2Fa.png'));
    fireEvent.error(container.querySelector('img')!);
    expect(onError).toHaveBeenCalledWith('无法显示该图片');
    expect(container.querySelector('.resolved-image-placeholder')).not.toBeNull();
  });

  it.each([
    ['decoded', (d: ReturnType<typeof deferred<void>>) => d.resolve()],
    ['not decodable', (d: ReturnType<typeof deferred<void>>) => d.reject(new DOMException('bad', 'EncodingError'))],
  ])('a picture stays hidden until the webview has decoded it, then shows (%s)', async (_n, settle) => {
    const decodes = { '/a.png': deferred<void>(), '/b.png': deferred<void>() };
    const decode = vi
      .spyOn(HTMLImageElement.prototype, 'decode')
      .mockImplementation(function (this: HTMLImageElement) {
        return decodes[decodeURIComponent(this.getAttribute('src')!.slice('asset://localhost/'.length)) as '/a.png'].promise;
      });
    try {
      const { container, rerender } = render(<ResolvedImage path="/a.png" />);
      await waitFor(() => expect(container.querySelector('img')?.getAttribute('src')).toBe('asset://localhost/%2Fa.png'));
      expect(container.querySelector('img')!.style.visibility).toBe('hidden');
      rerender(<ResolvedImage path="/b.png" />);
      await waitFor(() => expect(container.querySelector('img')?.getAttribute('src')).toBe('asset://localhost/%2Fb.png'));
      // The older picture's decode does not show the newer one.
      await act(async () => decodes['/a.png'].resolve());
      expect(container.querySelector('img')!.style.visibility).toBe('hidden');
      await act(async () => settle(decodes['/b.png']));
      expect(container.querySelector('img')!.style.visibility).toBe('');
    } finally {
      decode.mockRestore();
    }
  });
});
