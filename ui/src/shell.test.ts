import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UpdateProgressEvent } from './desktop-api';
import { installFakeShell, release, removeFakeShell, type FakeShell } from './testing/fakeShell';

type ShellModule = typeof import('./shell');
const load = async (): Promise<ShellModule> => {
  vi.resetModules();
  return import('./shell');
};

describe('web preview wrappers', () => {
  let shell: ShellModule;
  beforeEach(async () => {
    removeFakeShell();
    shell = await load();
  });

  it.each([
    ['a.png', 'blob:1', 'blob:1'],
    ['a.png', undefined, 'a.png'],
    ['a.tif', 'blob:2', 'blob:2'],
    ['a.heic', 'data:image/png;base64,AA', 'data:image/png;base64,AA'],
  ])('resolveImageSrc(%s, %s) = %s', async (path, src, want) => {
    await expect(shell.resolveImageSrc(path, src)).resolves.toBe(want);
  });

  it('cannot decode TIFF or HEIC without an object or data URL', async () => {
    await expect(shell.resolveImageSrc('a.tiff', 'asset://x')).rejects.toThrow('网页预览暂无法解码此格式，请使用桌面版');
  });

  it('answers without calling anything', async () => {
    expect(shell.IS_DESKTOP).toBe(false);
    await expect(shell.getStartupPath()).resolves.toBeNull();
    await expect(shell.prepareVideoPlayback('v.mp4', true)).resolves.toEqual({ url: 'v.mp4', transcode: false, duration: 0 });
    await expect(shell.scanVideoCaution('v.mp4')).resolves.toEqual({ urls: [], fromDownloader: false });
    await expect(shell.setPinned(true)).resolves.toBe(true);
    await expect(shell.isPinned()).resolves.toBe(false);
    await shell.setWindowTitle('Tolvia - x');
    expect(document.title).toBe('Tolvia - x');
    expect(shell.listenFileDrop(() => {}, () => {})).toBeTypeOf('function');
  });

  it('an update check is refused with the web-preview message', async () => {
    await expect(shell.checkForUpdate()).resolves.toEqual({ kind: 'error', message: '网页预览模式不支持更新，请使用桌面版' });
  });

  it('filesToItems keeps media files, sorted by name ignoring case and accents', () => {
    const files = ['b.PNG', 'notes.txt', 'Á.jpg', 'c.mp4', 'a2.gif'].map((n) => new File(['x'], n));
    Object.defineProperty(files[3], 'webkitRelativePath', { value: 'trip/c.mp4' });
    const items = shell.filesToItems(files);
    expect(items.map((i) => i.path)).toEqual(['Á.jpg', 'a2.gif', 'b.PNG', 'trip/c.mp4']);
    expect(items.every((i) => i.src.startsWith('blob:'))).toBe(true);
  });
});

describe('desktop wrappers', () => {
  let fake: FakeShell;
  let shell: ShellModule;
  beforeEach(async () => {
    fake = installFakeShell();
    shell = await load();
  });
  afterEach(removeFakeShell);

  it('lists siblings as items: local-file URLs for shown pictures, none for videos and previews', async () => {
    fake.handlers.list_sibling_media = () => ['/d/a b.png', '/d/c.TIF', '/d/m.mp4'];
    await expect(shell.listSiblingMedia('/d/a b.png')).resolves.toEqual([
      { path: '/d/a b.png', src: 'asset://localhost/%2Fd%2Fa%20b.png' },
      { path: '/d/c.TIF', src: '' },
      { path: '/d/m.mp4', src: '' },
    ]);
  });

  it('absorbs failures of the startup path and the caution scan; passes others on', async () => {
    await expect(shell.getStartupPath()).resolves.toBeNull();
    await expect(shell.scanVideoCaution('/v.mp4')).resolves.toEqual({ urls: [], fromDownloader: false });
    await expect(shell.prepareVideoPlayback('/v.mp4')).rejects.toBe('Command prepare_video_playback not found');
    expect(fake.commandCalls('prepare_video_playback')).toEqual([{ path: '/v.mp4', forceTranscode: false }]);
    fake.handlers.decode_image_preview = () => {
      throw 'TIFF 损坏';
    };
    await expect(shell.resolveImageSrc('/x.tif')).rejects.toBe('TIFF 损坏');
    await expect(shell.resolveImageSrc('/x.png')).resolves.toBe('asset://localhost/%2Fx.png');
  });

  it('a preview handed over as bytes becomes an object URL of them, which is freed once', async () => {
    const png = new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], { type: 'image/png' });
    const asked: unknown[] = [];
    (fake.shell as Record<string, unknown>).invokeBlob = async (command: string, args: unknown) => {
      asked.push([command, args]);
      return png;
    };
    const made = vi.spyOn(URL, 'createObjectURL');
    const revoked = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    // The instance the shell module loaded, which owns the URL.
    const { releasePreview } = await import('./previewSrc');
    try {
      const src = await shell.resolveImageSrc('/d/x.tif');
      expect(asked).toEqual([['decode_image_preview', { path: '/d/x.tif' }]]);
      expect(made).toHaveBeenCalledWith(png);
      expect(src.startsWith('blob:')).toBe(true);
      releasePreview(src);
      releasePreview(src);
      expect(revoked.mock.calls).toEqual([[src]]);
    } finally {
      made.mockRestore();
      revoked.mockRestore();
    }
  });

  it('a preview the shell keeps is shown from its address, let go once; a short one stays its data URL', async () => {
    const url = 'tolvia://localhost/.held/' + 'a'.repeat(32);
    const release = vi.fn();
    const asked: unknown[] = [];
    const replies: unknown[] = [{ url, type: 'image/png', size: 4, release }, 'data:image/png;base64,iVBORw=='];
    (fake.shell as Record<string, unknown>).invokeBlob = async () => {
      throw new Error('the held road comes first');
    };
    (fake.shell as Record<string, unknown>).invokeHeld = async (command: string, args: unknown) => {
      asked.push([command, args]);
      return replies.shift();
    };
    const { releasePreview } = await import('./previewSrc');
    const src = await shell.resolveImageSrc('/d/x.tif');
    expect(asked).toEqual([['decode_image_preview', { path: '/d/x.tif' }]]);
    expect(src).toBe(url);
    releasePreview(src);
    releasePreview(src);
    expect(release).toHaveBeenCalledTimes(1);
    const short = await shell.resolveImageSrc('/d/y.tif');
    expect(short).toBe('data:image/png;base64,iVBORw==');
    releasePreview(short);
    expect(release).toHaveBeenCalledTimes(1);
  });

  it('the open dialog: fixed title and filters; only a text answer is a path', async () => {
    fake.shell.dialog.open.mockResolvedValueOnce(['/a.png'] as unknown as string);
    await expect(shell.pickMediaFile()).resolves.toBeNull();
    const options = fake.shell.dialog.open.mock.calls[0] as unknown as [{ filters: { name: string }[] }];
    expect(options[0].filters).toHaveLength(8);
  });

  it('saveBytesAs: cancelled gives false; otherwise writes the chosen path', async () => {
    const bytes = new Uint8Array([1, 2]);
    await expect(shell.saveBytesAs('x.png', bytes, ['png'])).resolves.toBe(false);
    fake.shell.dialog.save.mockResolvedValueOnce('/out/x.png');
    await expect(shell.saveBytesAs('x.png', bytes, ['png'])).resolves.toBe(true);
    expect(fake.shell.dialog.save).toHaveBeenLastCalledWith({ defaultPath: 'x.png', filters: [{ name: 'Image', extensions: ['png'] }] });
    expect(fake.shell.fs.writeFile).toHaveBeenCalledWith('/out/x.png', bytes);
  });

  it('a drop subscription stopped before the shell answers is still undone', async () => {
    const stop = shell.listenFileDrop(() => {}, () => {});
    stop();
    await Promise.resolve();
    await Promise.resolve();
    expect(fake.listenerCount('drag-drop')).toBe(0);
  });

  it.each([
    ['a newer release', async () => release('0.3.0'), { kind: 'available', version: '0.3.0', update: release('0.3.0') }],
    ['nothing', async () => null, { kind: 'upToDate' }],
    ['a plain-text refusal', async () => Promise.reject('the update service is not available in this build'), { kind: 'error', message: '检查更新失败，请稍后重试' }],
    ['an error object', async () => Promise.reject(new Error('签名无效')), { kind: 'error', message: '签名无效' }],
  ])('the update check answering %s', async (_, answer, want) => {
    fake.shell.updater.check.mockImplementationOnce(answer);
    await expect(shell.checkForUpdate()).resolves.toEqual(want);
    expect(fake.shell.updater.check).toHaveBeenCalledWith();
  });

  const started = (contentLength: number | null): UpdateProgressEvent => ({ event: 'Started', data: { contentLength } });
  const chunk = (chunkLength: number): UpdateProgressEvent => ({ event: 'Progress', data: { chunkLength } });
  const finished: UpdateProgressEvent = { event: 'Finished' };

  it.each([
    ['a known length', [started(200), chunk(50), chunk(100), chunk(100), finished], [0, 0.25, 0.75, 1, 1]],
    ['no length', [started(null), chunk(50), chunk(100), finished], [0, 1]],
    ['a zero length', [started(0), chunk(10), finished], [0, 1]],
  ])('installing with %s reports progress, then asks for the restart', async (_, events, want) => {
    const seen: number[] = [];
    fake.shell.updater.downloadAndInstall.mockImplementationOnce(async (rid, onEvent) => {
      expect(rid).toBe(7);
      events.forEach(onEvent);
      expect(fake.shell.process.relaunch).not.toHaveBeenCalled();
    });
    await shell.installUpdate(release('0.3.0'), (p) => seen.push(p));
    expect(seen).toEqual(want);
    expect(fake.shell.process.relaunch).toHaveBeenCalledTimes(1);
  });

  it('a failed installation rejects and does not restart', async () => {
    fake.shell.updater.downloadAndInstall.mockRejectedValueOnce('下载失败');
    await expect(shell.installUpdate(release('0.3.0'), () => {})).rejects.toBe('下载失败');
    expect(fake.shell.process.relaunch).not.toHaveBeenCalled();
  });
});
