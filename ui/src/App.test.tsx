import { act, cleanup, fireEvent, render, waitFor } from '@testing-library/preact';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { emitMedia, fakeMedia, installFakeMedia } from './testing/fakeMedia';
import type { UpdateInfo, UpdateProgressEvent } from './desktop-api';
import { enableFrames, printFrame } from './testing/fakeFrame';
import { deferred, installFakeShell, release, removeFakeShell, type FakeShell } from './testing/fakeShell';

let fake: FakeShell;
let App: typeof import('./App').App;

const folder = (...names: string[]) => names.map((n) => `/pics/${n}`);

/** Loads the page afresh, so that it reads the desktop marker of this test. */
async function loadApp() {
  vi.resetModules();
  ({ App } = await import('./App'));
}

function status(container: Element) {
  return [...container.querySelectorAll('.statusbar-left > span')].map((s) => s.textContent);
}

const key = (k: string, init: KeyboardEventInit = {}) => fireEvent.keyDown(window, { key: k, ...init });
const viewerImage = (c: Element) => c.querySelector<HTMLImageElement>('.viewer-image');

/** Fires the picture's load event as the browser would, with its natural size. */
function loadPicture(img: HTMLImageElement, width: number, height: number) {
  Object.defineProperty(img, 'naturalWidth', { value: width, configurable: true });
  Object.defineProperty(img, 'naturalHeight', { value: height, configurable: true });
  fireEvent.load(img);
}

beforeAll(installFakeMedia);

beforeEach(() => {
  localStorage.clear();
  fake = installFakeShell();
});

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.useRealTimers();
});

/** Starts the desktop page on the startup path and waits until it handles drops. */
async function startWith(startup: string | null = null, listing: string[] = []) {
  fake.handlers.get_startup_path = () => startup;
  fake.handlers.list_sibling_media = () => listing;
  await loadApp();
  const view = render(<App />);
  await waitFor(() => expect(fake.listenerCount('drag-drop')).toBe(1));
  return view;
}

describe('App on the desktop', () => {

  it('opens the startup path, selects it whatever its case, and titles the window', async () => {
    const { container } = await startWith('/pics/B.JPG', folder('a.png', 'b.jpg', 'c.gif'));
    await waitFor(() => expect(fake.state.title).toBe('Tolvia - b.jpg'));
    expect(fake.commandCalls('list_sibling_media')).toEqual([{ path: '/pics/B.JPG' }]);
    expect(status(container).slice(0, 2)).toEqual(['b.jpg', '2 / 3']);
    await waitFor(() => expect(viewerImage(container)?.getAttribute('src')).toBe('asset://localhost/%2Fpics%2Fb.jpg'));
    expect(fake.shell.window.setAlwaysOnTop).toHaveBeenCalledWith(false);
  });

  it('without a startup path shows the empty screen titled "Tolvia"', async () => {
    const { container } = await startWith(null, []);
    await waitFor(() => expect(fake.state.title).toBe('Tolvia'));
    expect(container.querySelector('.empty-state h1')?.textContent).toBe('Tolvia');
    expect(container.querySelector('.preview-badge')).toBeNull();
    expect(status(container).slice(0, 2)).toEqual(['准备就绪', '未打开文件']);
  });

  it('keeps the start screen away while the startup path is looked for and opened', async () => {
    let answer!: (paths: string[]) => void;
    fake.handlers.get_startup_path = () => '/pics/a.png';
    fake.handlers.list_sibling_media = () => new Promise<string[]>((resolve) => (answer = resolve));
    await loadApp();
    const { container } = render(<App />);
    expect(container.querySelector('.empty-state')).toBeNull();
    await waitFor(() => expect(fake.commandCalls('list_sibling_media')).toHaveLength(1));
    expect(container.querySelector('.empty-state')).toBeNull();
    answer(folder('a.png', 'b.png'));
    await waitFor(() => expect(status(container)[1]).toBe('1 / 2'));
    expect(container.querySelector('.empty-state')).toBeNull();
  });

  it('uses the start-up path and listing asked for before the first render, without asking again', async () => {
    fake.handlers.get_startup_path = () => '/pics/B.JPG';
    fake.handlers.list_sibling_media = () => folder('a.png', 'b.jpg', 'c.gif');
    await loadApp();
    const { requestStartup } = await import('./app/startupRequest');
    const startup = requestStartup();
    await startup;
    // Both are on their way before the page has drawn anything.
    expect(fake.commandCalls('list_sibling_media')).toEqual([{ path: '/pics/B.JPG' }]);
    const { container } = render(<App startup={startup} />);
    await waitFor(() => expect(status(container).slice(0, 2)).toEqual(['b.jpg', '2 / 3']));
    await waitFor(() => expect(fake.listenerCount('drag-drop')).toBe(1));
    expect(fake.commandCalls('get_startup_path')).toHaveLength(1);
    expect(fake.commandCalls('list_sibling_media')).toHaveLength(1);
  });

  it('asks for no listing ahead for a start-up file that is no media, and reports it as before', async () => {
    fake.handlers.get_startup_path = () => '/pics/notes.txt';
    await loadApp();
    const { requestStartup } = await import('./app/startupRequest');
    const { container } = render(<App startup={requestStartup()} />);
    await waitFor(() => expect(container.querySelector('.error-state p')?.textContent).toMatch(/^不支持的格式/));
    expect(fake.commandCalls('list_sibling_media')).toEqual([]);
  });

  it('a listing without the path selects its first entry; a failed listing empties the list', async () => {
    const { container } = await startWith('/pics/gone.png', folder('x.png', 'y.png'));
    await waitFor(() => expect(status(container)[1]).toBe('1 / 2'));
    fake.handlers.list_sibling_media = () => {
      throw '无法读取文件夹';
    };
    fake.shell.dialog.open.mockResolvedValueOnce('/pics/x.png');
    fireEvent.click(container.querySelector('[aria-label="打开"]')!);
    await waitFor(() => expect(container.querySelector('.error-state p')?.textContent).toBe('无法读取文件夹'));
    expect(status(container)[1]).toBe('未打开文件');
  });

  it('navigates with wrap-around by keys and buttons', async () => {
    const { container } = await startWith('/pics/1.png', folder('1.png', '2.png', '3.png', '4.png', '5.png'));
    await waitFor(() => expect(status(container)[1]).toBe('1 / 5'));
    key('ArrowLeft');
    await waitFor(() => expect(status(container)[1]).toBe('5 / 5'));
    key('ArrowRight');
    await waitFor(() => expect(status(container)[1]).toBe('1 / 5'));
    fireEvent.click(container.querySelector('[aria-label="上一张"]')!);
    await waitFor(() => expect(fake.state.title).toBe('Tolvia - 5.png'));
  });

  it('with one item, browsing keeps the index and still resets the view', async () => {
    const { container } = await startWith('/pics/only.png', folder('only.png'));
    await waitFor(() => expect(status(container)[1]).toBe('1 / 1'));
    key('r');
    await waitFor(() => expect(status(container)[4]).toBe('90°'));
    key('ArrowRight');
    await waitFor(() => expect(status(container)[4]).toBe('0°'));
    expect(status(container)[1]).toBe('1 / 1');
    expect(container.querySelector<HTMLButtonElement>('[aria-label="下一张"]')!.disabled).toBe(true);
  });

  it('drops a picture resolution that finishes after the user moved on', async () => {
    const slow = deferred<string>();
    fake.handlers.decode_image_preview = () => slow.promise;
    const { container } = await startWith('/pics/a.tif', folder('a.tif', 'b.png'));
    await waitFor(() => expect(fake.commandCalls('decode_image_preview')).toEqual([{ path: '/pics/a.tif' }]));
    expect(viewerImage(container)).toBeNull();
    key('ArrowRight');
    await waitFor(() => expect(viewerImage(container)?.getAttribute('src')).toBe('asset://localhost/%2Fpics%2Fb.png'));
    await act(async () => slow.resolve('data:image/png;base64,AAAA'));
    await act(() => new Promise((ok) => setTimeout(ok, 30)));
    expect(viewerImage(container)?.getAttribute('src')).toBe('asset://localhost/%2Fpics%2Fb.png');
  });

  it('keeps the previous picture on screen until the next source is resolved', async () => {
    const slow = deferred<string>();
    fake.handlers.decode_image_preview = () => slow.promise;
    const { container } = await startWith('/pics/a.png', folder('a.png', 'b.heic'));
    await waitFor(() => expect(viewerImage(container)).not.toBeNull());
    key('ArrowRight');
    await waitFor(() => expect(fake.commandCalls('decode_image_preview')).toEqual([{ path: '/pics/b.heic' }]));
    expect(status(container)[0]).toBe('b.heic');
    expect(viewerImage(container)?.getAttribute('src')).toBe('asset://localhost/%2Fpics%2Fa.png');
    await act(async () => slow.resolve('data:image/png;base64,BBBB'));
    await waitFor(() => expect(viewerImage(container)?.getAttribute('src')).toBe('data:image/png;base64,BBBB'));
  });

  it('after a broken picture, the next one shows, even when the broken element reports late', async () => {
    const { container } = await startWith('/pics/broken.jpg', folder('broken.jpg', 'good.jpg'));
    const broken = 'asset://localhost/%2Fpics%2Fbroken.jpg';
    await waitFor(() => expect(viewerImage(container)?.getAttribute('src')).toBe(broken));
    const first = viewerImage(container)!;
    fireEvent.error(first);
    await waitFor(() => expect(container.querySelector('.error-state p')?.textContent).toBe('无法加载图片，文件可能已损坏或不支持'));
    key('ArrowRight');
    // Whatever the page shows before the next source is resolved reports the broken picture once more.
    const stale = [...container.querySelectorAll<HTMLImageElement>('.viewer-image')];
    stale.forEach((img) => fireEvent.error(img));
    await waitFor(() => expect(viewerImage(container)?.getAttribute('src')).toBe('asset://localhost/%2Fpics%2Fgood.jpg'));
    [first, ...stale].forEach((img) => fireEvent.error(img));
    expect(container.querySelector('.error-state')).toBeNull();
    expect(container.querySelector<HTMLButtonElement>('[aria-label="编辑"]')!.disabled).toBe(false);
    key('ArrowLeft');
    // Back on the broken picture, its own error shows again.
    await waitFor(() => expect(viewerImage(container)?.getAttribute('src')).toBe(broken));
    fireEvent.error(viewerImage(container)!);
    await waitFor(() => expect(container.querySelector('.error-state')).not.toBeNull());
  });

  it('a failed preview shows the native message', async () => {
    fake.handlers.decode_image_preview = () => {
      throw '无法解码 TIFF';
    };
    const { container } = await startWith('/pics/a.tiff', folder('a.tiff'));
    await waitFor(() => expect(container.querySelector('.error-state p')?.textContent).toBe('无法解码 TIFF'));
    expect(container.querySelector('.loading')).toBeNull();
  });

  it('plays a video: preparation and caution scan go out together; a late answer for another video is dropped', async () => {
    const prep: Record<string, ReturnType<typeof deferred<unknown>>> = { '/pics/m.mp4': deferred(), '/pics/n.mp4': deferred() };
    fake.handlers.prepare_video_playback = (args) => prep[args.path as string].promise;
    fake.handlers.scan_video_caution = (args) =>
      args.path === '/pics/m.mp4' ? { urls: ['evil.example'], fromDownloader: false } : { urls: [], fromDownloader: false };
    const { container } = await startWith('/pics/m.mp4', folder('m.mp4', 'n.mp4'));
    await waitFor(() => expect(fake.commandCalls('scan_video_caution')).toEqual([{ path: '/pics/m.mp4' }]));
    expect(fake.commandCalls('prepare_video_playback')).toEqual([{ path: '/pics/m.mp4', forceTranscode: false }]);
    expect(container.querySelector('.loading')?.textContent).toBe('加载中…');
    expect(status(container).slice(2)).toEqual(['视频', '--', '0:00 / 0:00']);
    key('ArrowRight', { shiftKey: true });
    await waitFor(() => expect(fake.commandCalls('prepare_video_playback')).toHaveLength(2));
    await act(async () => prep['/pics/n.mp4'].resolve({ url: 'http://127.0.0.1:47821/stream?v=2', transcode: false, duration: 0 }));
    await act(async () => prep['/pics/m.mp4'].resolve({ url: 'http://127.0.0.1:47821/stream?v=1', transcode: true, duration: 30 }));
    await waitFor(() => expect(container.querySelector('video')?.getAttribute('src')).toBe('http://127.0.0.1:47821/stream?v=2'));
    expect(status(container)[4]).toBe('0:00 / 0:00');
  });

  it('time reports of a playing video render the status bar but no row of the rail again', async () => {
    localStorage.setItem('tolvia.settings.v1', '{"showThumbnails":true}');
    fake.handlers.prepare_video_playback = () => ({ url: 'http://127.0.0.1:47821/stream?v=1', transcode: false, duration: 60 });
    fake.handlers.scan_video_caution = () => ({ urls: [], fromDownloader: false });
    const { container } = await startWith('/pics/m.mp4', folder('a.png', 'b.png', 'm.mp4', 'n.mp4'));
    await waitFor(() => expect(container.querySelector('video')).not.toBeNull());
    await waitFor(() => expect(container.querySelectorAll('.thumb-item')).toHaveLength(4));
    const video = container.querySelector('video')!;
    const { options } = await import('preact');
    const chained = options.diffed;
    let rowRenders = 0;
    options.diffed = (vnode) => {
      const cls = (vnode.props as { class?: unknown }).class;
      if (vnode.type === 'button' && typeof cls === 'string' && cls.startsWith('thumb-item')) rowRenders++;
      chained?.(vnode);
    };
    try {
      for (const t of [1, 2, 3, 4]) {
        fakeMedia(video).currentTime = t;
        emitMedia(video, 'timeupdate');
      }
      expect(status(container)[4]).toBe('0:04 / 1:00');
      expect(rowRenders).toBe(0);
    } finally {
      options.diffed = chained;
    }
  });

  it('the rail asks for its pictures only once the current picture is drawn, and keeps them while browsing', async () => {
    localStorage.setItem('tolvia.settings.v1', '{"showThumbnails":true}');
    const { container } = await startWith('/pics/b.jpg', folder('a.jpg', 'b.jpg', 'c.jpg'));
    const railSources = () => [...container.querySelectorAll('.thumb-item img')].map((img) => img.getAttribute('src'));
    await waitFor(() => expect(viewerImage(container)).not.toBeNull());
    await waitFor(() => expect(container.querySelectorAll('.thumb-item .resolved-image-placeholder')).toHaveLength(3));
    expect(railSources()).toEqual([]);
    loadPicture(viewerImage(container)!, 6000, 4000);
    // Two at a time, from the top.
    await waitFor(() => expect(railSources()).toHaveLength(2));
    expect(railSources()[0]).toBe('asset://localhost/%2Fpics%2Fa.jpg');
    fireEvent.load(container.querySelector('.thumb-item img')!);
    await waitFor(() => expect(railSources()).toHaveLength(3));
    // The next picture is still on its way: the thumbnails already shown stay.
    key('ArrowRight');
    await waitFor(() => expect(viewerImage(container)?.getAttribute('src')).toBe('asset://localhost/%2Fpics%2Fc.jpg'));
    expect(railSources()).toHaveLength(3);
  });

  it('a current picture that cannot be shown holds the rail no longer', async () => {
    localStorage.setItem('tolvia.settings.v1', '{"showThumbnails":true}');
    const { container } = await startWith('/pics/b.jpg', folder('a.jpg', 'b.jpg'));
    await waitFor(() => expect(viewerImage(container)).not.toBeNull());
    fireEvent.error(viewerImage(container)!);
    await waitFor(() => expect(container.querySelectorAll('.thumb-item img')).toHaveLength(2));
  });

  it('a video whose preparation fails shows the error without the loading pill', async () => {
    fake.handlers.prepare_video_playback = () => {
      throw '找不到 FFmpeg';
    };
    fake.handlers.scan_video_caution = () => ({ urls: [], fromDownloader: false });
    const { container } = await startWith('/pics/m.mkv', folder('m.mkv'));
    await waitFor(() => expect(container.querySelector('.error-state p')?.textContent).toBe('找不到 FFmpeg'));
    expect(container.querySelector('.loading')).toBeNull();
  });

  it('a prepared video is hosted with its URL; a stream shows the transcoding pill', async () => {
    fake.handlers.prepare_video_playback = () => ({ url: 'http://127.0.0.1:47821/stream?v=2', transcode: true, duration: 12 });
    fake.handlers.scan_video_caution = () => {
      throw 'no path';
    };
    const { container } = await startWith('/pics/m.avi', folder('m.avi'));
    await waitFor(() => expect(container.querySelector('video')?.getAttribute('src')).toBe('http://127.0.0.1:47821/stream?v=2'));
    expect(container.querySelector('.loading')?.textContent).toBe('正在转码播放…');
    expect(status(container)[4]).toBe('0:00 / 0:12');
  });

  describe('with a video shown', () => {
    const DIRECT = 'http://127.0.0.1:47821/stream?v=1';
    const STREAM = 'http://127.0.0.1:47821/stream?v=2';
    const video = (c: Element) => c.querySelector<HTMLVideoElement>('video')!;
    const mirrored = (c: Element) => video(c).classList.contains('mirrored');

    /** Opens the first of these videos and shows its player. */
    async function shown(names: string[]) {
      const view = await startWith(`/pics/${names[0]}`, folder(...names));
      await waitFor(() => expect(video(view.container)?.getAttribute('src')).toBe(DIRECT));
      return view;
    }

    /** The same, with the element playable. */
    async function playable(names: string[], duration: number) {
      const view = await shown(names);
      const { container } = view;
      fakeMedia(video(container)).duration = duration;
      emitMedia(video(container), 'loadedmetadata');
      emitMedia(video(container), 'canplay');
      return view;
    }

    beforeEach(() => {
      fake.handlers.prepare_video_playback = (args) =>
        args.forceTranscode ? { url: STREAM, transcode: false, duration: 42 } : { url: DIRECT, transcode: false, duration: 0 };
      fake.handlers.scan_video_caution = () => ({ urls: [], fromDownloader: false });
    });

    it('Space, arrows, Home, End and H reach the player; Shift+arrows browse to a new player', async () => {
      const { container } = await playable(['m.webm', 'n.mp4'], 60);
      const clock = () => status(container)[4];
      expect(container.querySelector('.loading')).toBeNull();
      expect(clock()).toBe('0:00 / 1:00');

      expect(key(' ')).toBe(false);
      expect(fakeMedia(video(container)).paused).toBe(false);
      key(' ');
      expect(fakeMedia(video(container)).paused).toBe(true);
      const seeks: [string, KeyboardEventInit, string][] = [
        ['ArrowRight', {}, '0:10 / 1:00'],
        ['ArrowRight', {}, '0:20 / 1:00'],
        ['ArrowLeft', {}, '0:10 / 1:00'],
        ['End', {}, '0:59 / 1:00'],
        ['Home', {}, '0:00 / 1:00'],
      ];
      for (const [k, init, shown] of seeks) {
        expect(key(k, init)).toBe(false);
        await waitFor(() => expect(clock()).toBe(shown));
      }
      expect(fakeMedia(video(container)).currentTime).toBe(0);
      key('h');
      await waitFor(() => expect(mirrored(container)).toBe(true));
      // Picture keys leave a video alone and keep the browser's own handling.
      expect(key('r')).toBe(true);
      expect(status(container)[2]).toBe('视频');

      key('ArrowRight', { shiftKey: true });
      await waitFor(() => expect(status(container)[0]).toBe('n.mp4'));
      await waitFor(() => expect(video(container)).not.toBeNull());
      expect(mirrored(container)).toBe(false);
      expect(fake.commandCalls('prepare_video_playback').at(-1)).toEqual({ path: '/pics/n.mp4', forceTranscode: false });
    });

    it('moving to the next video makes no player for the previous URL in between', async () => {
      const next = deferred<unknown>();
      const { container } = await playable(['m.mp4', 'n.mp4'], 60);
      fake.handlers.prepare_video_playback = () => next.promise;
      const loaded: string[] = [];
      const observer = new MutationObserver((changes) => {
        for (const change of changes)
          for (const node of change.addedNodes) {
            if (!(node instanceof Element)) continue;
            const videos = node instanceof HTMLVideoElement ? [node] : [...node.querySelectorAll('video')];
            for (const v of videos) loaded.push(v.getAttribute('src') ?? '');
          }
      });
      observer.observe(container, { childList: true, subtree: true });
      key('ArrowRight', { shiftKey: true });
      await waitFor(() => expect(status(container)[0]).toBe('n.mp4'));
      await act(async () => next.resolve({ url: STREAM, transcode: false, duration: 0 }));
      await waitFor(() => expect(video(container)?.getAttribute('src')).toBe(STREAM));
      observer.disconnect();
      expect(loaded).toEqual([STREAM]);
    });

    it('a direct video that cannot play is asked for once more transcoded, keeping its mirror', async () => {
      // A file the webview cannot decode never becomes playable: the pill stays until the stream can play.
      const { container } = await shown(['m.webm']);
      expect(container.querySelector('.loading')?.textContent).toBe('加载中…');
      key('h');
      fakeMedia(video(container)).error = { code: 4 };
      emitMedia(video(container), 'error');
      await waitFor(() => expect(video(container).getAttribute('src')).toBe(STREAM));
      expect(fake.commandCalls('prepare_video_playback')).toEqual([
        { path: '/pics/m.webm', forceTranscode: false },
        { path: '/pics/m.webm', forceTranscode: true },
      ]);
      // Stream mode whatever the answer says: the notice shows and the pill names transcoding.
      expect(container.querySelector('.video-transcode-hint')).not.toBeNull();
      expect(container.querySelector('.loading')?.textContent).toBe('正在转码播放…');
      expect(status(container)[4]).toBe('0:00 / 0:42');
      expect(mirrored(container)).toBe(true);
      emitMedia(video(container), 'canplay');
      expect(container.querySelector('.loading')).toBeNull();

      fakeMedia(video(container)).error = { code: 4 };
      emitMedia(video(container), 'error');
      await waitFor(() => expect(container.querySelector('.error-state p')?.textContent).toBe('无法播放该视频，文件可能已损坏或不支持'));
      expect(container.querySelector('video')).toBeNull();
      expect(container.querySelector('.loading')).toBeNull();
      expect(fake.commandCalls('prepare_video_playback')).toHaveLength(2);
    });

    it.each([
      ['FFmpeg 转码失败', 'FFmpeg 转码失败'],
      [{ code: 1 }, '无法转码播放该视频'],
    ])('a failed transcoding request (%o) shows "%s"', async (reason, message) => {
      fake.handlers.prepare_video_playback = (args) => {
        if (args.forceTranscode) throw reason;
        return { url: DIRECT, transcode: false, duration: 0 };
      };
      const { container } = await shown(['m.webm']);
      fakeMedia(video(container)).error = { code: 4 };
      emitMedia(video(container), 'error');
      await waitFor(() => expect(container.querySelector('.error-state p')?.textContent).toBe(message));
      expect(container.querySelector('.loading')).toBeNull();
    });

    it('the caution banner names the host until "知道了" drops it', async () => {
      fake.handlers.scan_video_caution = () => ({ urls: ['ads.example', 'b.example', 'c.example'], fromDownloader: true });
      const { container } = await playable(['m.mp4'], 8);
      await waitFor(() => expect(container.querySelector('.video-caution strong')?.textContent).toBe('片中含有网址水印'));
      expect(container.querySelector('.video-caution p')?.textContent).toContain('ads.example、b.example。');
      fireEvent.click(container.querySelector('.video-caution-dismiss')!);
      await waitFor(() => expect(container.querySelector('.video-caution')).toBeNull());
      expect(video(container)).not.toBeNull();
    });
  });

  it('ignores a drop that comes before the startup file is open; later drops open the first media path', async () => {
    const startup = deferred<string | null>();
    fake.handlers.get_startup_path = () => startup.promise;
    fake.handlers.list_sibling_media = (args) => (args.path === '/pics/s.png' ? folder('s.png') : ['/drop/c.png']);
    await loadApp();
    const { container } = render(<App />);
    await waitFor(() => expect(fake.commandCalls('get_startup_path')).toHaveLength(1));
    fake.emit('drag-drop', { type: 'drop', paths: ['/drop/c.png'] });
    await act(async () => startup.resolve('/pics/s.png'));
    await waitFor(() => expect(fake.listenerCount('drag-drop')).toBe(1));
    expect(fake.commandCalls('list_sibling_media')).toEqual([{ path: '/pics/s.png' }]);

    fake.emit('drag-drop', { type: 'over', paths: [] });
    fake.emit('drag-drop', { type: 'drop', paths: [] });
    fake.emit('drag-drop', { type: 'drop', paths: ['/drop/readme.txt', '/drop/c.png', '/drop/d.png'] });
    await waitFor(() => expect(status(container)[0]).toBe('c.png'));
    expect(fake.commandCalls('list_sibling_media')).toEqual([{ path: '/pics/s.png' }, { path: '/drop/c.png' }]);

    fake.emit('drag-drop', { type: 'drop', paths: ['/drop/a.txt', '/drop/b.doc'] });
    await waitFor(() => expect(container.querySelector('.error-state p')?.textContent).toBe('拖入的文件不是支持的图片或视频格式'));
    expect(status(container)[1]).toBe('1 / 1');
  });

  it('an unsupported file from the dialog shows the format message and keeps the list', async () => {
    const { container } = await startWith('/pics/a.png', folder('a.png', 'b.png'));
    await waitFor(() => expect(status(container)[1]).toBe('1 / 2'));
    fake.shell.dialog.open.mockResolvedValueOnce('/pics/notes.txt');
    key('o', { ctrlKey: true });
    await waitFor(() => expect(container.querySelector('.error-state p')?.textContent).toMatch(/^不支持的格式（图片：JPG/));
    expect(status(container)[1]).toBe('1 / 2');
    expect(fake.commandCalls('list_sibling_media')).toHaveLength(1);
    expect(fake.shell.dialog.open).toHaveBeenCalledWith(expect.objectContaining({ title: '打开图片或视频', multiple: false, directory: false }));
    // The arrows lead back from the error to the media.
    key('ArrowRight');
    await waitFor(() => expect(container.querySelector('.error-state')).toBeNull());
  });

  it.each([
    [false, '100%'],
    [true, '110%'],
  ])('lockZoom %s: the next picture keeps or refits the scale; offset and rotation reset', async (lock, zoom) => {
    localStorage.setItem('tolvia.settings.v1', JSON.stringify({ lockZoom: lock }));
    const { container } = await startWith('/pics/a.png', folder('a.png', 'b.png'));
    await waitFor(() => expect(viewerImage(container)).not.toBeNull());
    key('+');
    key('r');
    await waitFor(() => expect(status(container).slice(2)).toEqual(['110%', '--', '90°']));
    key('ArrowRight');
    await waitFor(() => expect(viewerImage(container)?.getAttribute('src')).toContain('b.png'));
    loadPicture(viewerImage(container)!, 300, 200);
    await waitFor(() => expect(status(container).slice(2)).toEqual([zoom, '300 × 200', '0°']));
  });

  it('Escape closes the settings panel first, then leaves full screen', async () => {
    const { container } = await startWith(null, []);
    const settings = () => container.querySelector('[aria-label="设置"]')!;
    key('f');
    await waitFor(() => expect(container.querySelector('.app')!.classList.contains('fullscreen')).toBe(true));
    key(',');
    await waitFor(() => expect(settings().getAttribute('aria-expanded')).toBe('true'));
    key('Escape');
    await waitFor(() => expect(settings().getAttribute('aria-expanded')).toBe('false'));
    expect(fake.state.fullscreen).toBe(true);
    key('Escape');
    await waitFor(() => expect(container.querySelector('.app')!.classList.contains('fullscreen')).toBe(false));
    expect(fake.state.fullscreen).toBe(false);
  });

  it('pin and full screen show what the window reports back', async () => {
    const { container } = await startWith(null, []);
    await waitFor(() => expect(fake.state.onTop).toBe(false));
    fake.shell.window.setAlwaysOnTop.mockImplementationOnce(async () => {});
    key('t');
    await waitFor(() => expect(fake.shell.window.setAlwaysOnTop).toHaveBeenLastCalledWith(true));
    const pin = container.querySelector('[aria-label="置顶"]')!;
    expect(pin.getAttribute('title')).toBe('窗口置顶（T）');
    expect(pin.classList.contains('active')).toBe(false);
    key('t');
    await waitFor(() => expect(container.querySelector('[aria-label="取消置顶"]')?.getAttribute('aria-pressed')).toBe('true'));
    // The window's own full-screen changes come back on resize and focus.
    fake.state.fullscreen = true;
    fake.emit('resize', { width: 800, height: 600 });
    await waitFor(() => expect(container.querySelector('[aria-label="退出全屏"]')).not.toBeNull());
  });

  it('edit mode hides the status bar and silences the keys; opening a file leaves it', async () => {
    const { container } = await startWith('/pics/a.png', folder('a.png', 'b.png'));
    await waitFor(() => expect(viewerImage(container)).not.toBeNull());
    fireEvent.click(container.querySelector('[aria-label="编辑"]')!);
    await waitFor(() => expect(container.querySelector('.statusbar')).toBeNull());
    expect(container.querySelector('.app')!.classList.contains('edit-mode')).toBe(true);
    expect(container.querySelector('.stage.stage-edit')).not.toBeNull();
    key('ArrowRight');
    expect(fake.state.title).toBe('Tolvia - a.png');
    fake.shell.dialog.open.mockResolvedValueOnce('/pics/b.png');
    fireEvent.click(container.querySelector('[aria-label="打开"]')!);
    await waitFor(() => expect(container.querySelector('.statusbar')).not.toBeNull());
    expect(status(container)[0]).toBe('b.png');
  });

  it('marks the brand and the drag gap as window-drag areas and leaves their presses to the shell', async () => {
    const { container } = await startWith(null, []);
    for (const area of [container.querySelector('.brand')!, container.querySelector('.toolbar-drag')!]) {
      expect(area.hasAttribute('data-tolvia-drag-region')).toBe(true);
      expect(area.getAttribute('title')).toBe('拖动窗口 · 双击最大化');
      fireEvent.mouseDown(area, { button: 0, detail: 1 });
      fireEvent.mouseDown(area, { button: 0, detail: 2 });
      fireEvent.dblClick(area);
    }
    expect(fake.shell.window.toggleMaximize).not.toHaveBeenCalled();
    expect(fake.shell.window.startDragging).not.toHaveBeenCalled();
  });

  it('runs the silent update check 2500 ms after start, not when unmounted first', async () => {
    vi.useFakeTimers();
    fake.handlers.get_startup_path = () => null;
    await loadApp();
    const { unmount } = render(<App />);
    expect(vi.getTimerCount()).toBeGreaterThan(0);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('App: settings, updates, search and printing', () => {
  const settingsButton = (c: Element) => c.querySelector<HTMLButtonElement>('.toolbar-actions .icon-btn:last-child')!;
  const updateButton = (c: Element) => c.querySelector<HTMLButtonElement>('.settings-update-btn')!;
  const message = (c: Element) => c.querySelector('.settings-update-msg')?.textContent ?? null;
  const banner = (c: Element) => c.querySelector('.update-banner-text')?.textContent ?? null;
  const bannerButton = (c: Element, text: string) =>
    [...c.querySelectorAll<HTMLButtonElement>('.update-banner-btn')].find((b) => b.textContent === text);
  const row = (c: Element, title: string) =>
    [...c.querySelectorAll<HTMLElement>('.settings-row')].find((r) => r.querySelector('.settings-row-title')!.textContent === title)!;
  const stored = () => JSON.parse(localStorage.getItem('tolvia.settings.v1') ?? 'null');

  /** Starts the page and lets the silent check run, which answers with `check`. */
  async function startAndCheckSilently(check: () => Promise<UpdateInfo | null>) {
    vi.useFakeTimers();
    fake.handlers.get_startup_path = () => null;
    fake.shell.updater.check.mockImplementation(check);
    await loadApp();
    const view = render(<App />);
    await act(async () => void (await vi.advanceTimersByTimeAsync(2499)));
    expect(fake.shell.updater.check).not.toHaveBeenCalled();
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    vi.useRealTimers();
    expect(fake.shell.updater.check).toHaveBeenCalledTimes(1);
    return view;
  }

  it('a switch takes effect at once, leaves the panel open and is kept for the next start', async () => {
    const { container, unmount } = await startWith('/pics/a.png', folder('a.png', 'b.png'));
    await waitFor(() => expect(viewerImage(container)).not.toBeNull());
    fireEvent.click(settingsButton(container));
    expect(container.querySelector('.thumb-rail')).toBeNull();
    fireEvent.click(row(container, '缩略图'));
    await waitFor(() => expect(container.querySelector('.thumb-rail')).not.toBeNull());
    expect(container.querySelector('.settings-panel')).not.toBeNull();
    expect(stored()).toEqual({ lockZoom: false, showThumbnails: true, showOverview: true, crispDisplay: true });
    fireEvent.keyDown(row(container, '锐利显示'), { key: 'Enter' });
    await waitFor(() => expect(stored().crispDisplay).toBe(false));
    fireEvent.click(container.querySelector('.settings-backdrop')!);
    await waitFor(() => expect(container.querySelector('.settings-panel')).toBeNull());
    unmount();

    const again = await startWith('/pics/a.png', folder('a.png', 'b.png'));
    await waitFor(() => expect(again.container.querySelector('.thumb-rail')).not.toBeNull());
  });

  it('the manual check cannot be started twice while it runs; the panel shows each answer', async () => {
    const answer = deferred<UpdateInfo | null>();
    fake.shell.updater.check.mockImplementationOnce(() => answer.promise);
    const { container } = await startWith();
    key(',');
    await waitFor(() => expect(updateButton(container)).not.toBeNull());
    expect(container.querySelector('.settings-update-line')!.textContent).toBe('软件更新当前版本 v0.2.2');
    fireEvent.click(updateButton(container));
    await waitFor(() => expect(updateButton(container).textContent).toBe('检查中…'));
    expect(updateButton(container).disabled).toBe(true);
    fireEvent.click(updateButton(container));
    expect(fake.shell.updater.check).toHaveBeenCalledTimes(1);
    await act(async () => answer.resolve(null));
    await waitFor(() => expect(message(container)).toBe('已是最新版本'));
    expect([updateButton(container).textContent, updateButton(container).disabled]).toEqual(['检查更新', false]);

    fake.shell.updater.check.mockRejectedValueOnce('the update service is not available in this build');
    fireEvent.click(updateButton(container));
    await waitFor(() => expect(message(container)).toBe('检查更新失败，请稍后重试'));
    expect(container.querySelector('.settings-panel')).not.toBeNull();
  });

  it('a silent check that fails leaves no trace', async () => {
    const { container } = await startAndCheckSilently(() => Promise.reject('the update service is not available in this build'));
    await act(() => new Promise((ok) => setTimeout(ok, 20)));
    expect(banner(container)).toBeNull();
    expect(settingsButton(container).getAttribute('title')).toBe('设置（,）');
    fireEvent.click(settingsButton(container));
    await waitFor(() => expect(updateButton(container)).not.toBeNull());
    expect(message(container)).toBeNull();
    expect([updateButton(container).textContent, updateButton(container).disabled]).toEqual(['检查更新', false]);
  });

  it('a release found by the silent check is offered; "稍后" puts it off until a manual check finds it again', async () => {
    const { container } = await startAndCheckSilently(async () => release('0.3.0'));
    await waitFor(() => expect(banner(container)).toBe('发现新版本 v0.3.0'));
    const settings = settingsButton(container);
    expect([settings.getAttribute('title'), settings.getAttribute('aria-label')]).toEqual(['设置（,）· 有新版本 v0.3.0', '设置，有可用更新']);
    expect(settings.classList.contains('has-badge')).toBe(true);
    expect(settings.querySelector('.icon-btn-badge')!.getAttribute('aria-hidden')).toBe('true');
    fireEvent.click(bannerButton(container, '稍后')!);
    await waitFor(() => expect(banner(container)).toBeNull());
    expect(settings.getAttribute('title')).toBe('设置（,）· 有新版本 v0.3.0');
    fireEvent.click(settings);
    await waitFor(() => expect(message(container)).toBe('发现新版本 v0.3.0'));
    fireEvent.click(updateButton(container));
    await waitFor(() => expect(banner(container)).toBe('发现新版本 v0.3.0'));
    expect(fake.shell.updater.check).toHaveBeenCalledTimes(2);
  });

  it('a download without a length reads 0% until it has finished, then 100%; a failed one shows "更新失败"', async () => {
    const downloaded = deferred<void>();
    const installed = deferred<void>();
    fake.shell.updater.downloadAndInstall.mockImplementationOnce(async (_rid, onEvent: (e: UpdateProgressEvent) => void) => {
      onEvent({ event: 'Started', data: { contentLength: null } });
      onEvent({ event: 'Progress', data: { chunkLength: 4096 } });
      await downloaded.promise;
      onEvent({ event: 'Finished' });
      await installed.promise;
    });
    const { container } = await startAndCheckSilently(async () => release('0.3.0', 42));
    await waitFor(() => expect(bannerButton(container, '立即更新')).toBeDefined());
    fireEvent.click(bannerButton(container, '立即更新')!);
    await waitFor(() => expect(banner(container)).toBe('正在更新到 v0.3.0… 0%'));
    expect(fake.shell.updater.downloadAndInstall).toHaveBeenCalledWith(42, expect.any(Function));
    expect(container.querySelectorAll('.update-banner')).toHaveLength(1);
    expect(bannerButton(container, '立即更新')).toBeUndefined();
    expect(bannerButton(container, '稍后')!.disabled).toBe(true);
    key(',');
    await waitFor(() => expect(message(container)).toBe('下载中 0%'));
    await act(async () => downloaded.resolve());
    await waitFor(() => expect(banner(container)).toBe('正在更新到 v0.3.0… 100%'));
    expect(fake.shell.process.relaunch).not.toHaveBeenCalled();
    await act(async () => installed.resolve());
    await waitFor(() => expect(fake.shell.process.relaunch).toHaveBeenCalledTimes(1));

    // Where the restart does not end the page, a new check and a failing installation.
    fake.shell.updater.check.mockResolvedValueOnce(release('0.3.1'));
    fake.shell.updater.downloadAndInstall.mockRejectedValueOnce('download refused');
    fireEvent.click(updateButton(container));
    await waitFor(() => expect(bannerButton(container, '立即更新')).toBeDefined());
    fireEvent.click(bannerButton(container, '立即更新')!);
    await waitFor(() => expect(message(container)).toBe('更新失败'));
    expect(container.querySelector('.update-banner')).toBeNull();
  });

  it('the search: blank queries do nothing, a real one shows the hint, typing hides it, keys stay in the box', async () => {
    const { container } = await startWith();
    const form = container.querySelector('form.toolbar-search')!;
    const input = container.querySelector<HTMLInputElement>('.toolbar-search-input')!;
    const button = container.querySelector<HTMLButtonElement>('.toolbar-search-btn')!;
    const hint = () => container.querySelector('.search-hint')?.textContent ?? null;
    expect([input.placeholder, input.getAttribute('aria-label'), button.textContent, button.disabled]).toEqual(['搜索相关图…', '搜索相关图', '搜索', true]);
    fireEvent.input(input, { target: { value: '   ' } });
    expect(button.disabled).toBe(true);
    fireEvent.submit(form);
    await act(() => new Promise((ok) => setTimeout(ok, 20)));
    expect(hint()).toBeNull();
    fireEvent.input(input, { target: { value: ' cat ' } });
    fireEvent.keyDown(input, { key: ',' });
    expect(container.querySelector('.settings-panel')).toBeNull();
    fireEvent.click(button);
    await waitFor(() => expect(hint()).toBe('暂无结果（API 接入后将在此展示相关图）'));
    expect([input.disabled, button.textContent]).toEqual([false, '搜索']);
    fireEvent.input(input, { target: { value: ' cats' } });
    await waitFor(() => expect(hint()).toBeNull());
  });

  it('Ctrl+P prints the current picture under its file name; a source that fails is reported and its frame goes', async () => {
    const alerts = vi.fn();
    vi.stubGlobal('alert', alerts);
    enableFrames();
    try {
      const { container } = await startWith('/pics/b.jpg', folder('a.png', 'b.jpg'));
      await waitFor(() => expect(viewerImage(container)).not.toBeNull());
      vi.useFakeTimers();
      key('p', { ctrlKey: true });
      const { document: doc, picture } = printFrame();
      expect([doc.title, picture.getAttribute('src')]).toEqual(['b.jpg', 'asset://localhost/%2Fpics%2Fb.jpg']);
      picture.dispatchEvent(new Event('error'));
      expect(alerts).toHaveBeenCalledWith('无法加载图片进行打印');
      expect(document.querySelectorAll('iframe')).toHaveLength(1);
      vi.advanceTimersByTime(1000);
      expect(document.querySelectorAll('iframe')).toHaveLength(0);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('App in the web preview', () => {
  beforeEach(async () => {
    removeFakeShell();
    await loadApp();
  });

  it('calls no shell, titles the document and shows the preview badge', async () => {
    const { container } = render(<App />);
    await waitFor(() => expect(document.title).toBe('Tolvia（网页预览）'));
    expect(container.querySelector('.preview-badge')?.textContent).toBe('网页预览模式 · 可调界面与缩放交互');
    expect(container.querySelector('.hint')?.textContent).toBe('网页预览请选择图片或视频；可在设置中开启右侧缩略图');
    expect(container.querySelector('[aria-label="置顶"]')?.getAttribute('title')).toBe('网页预览中仅作界面演示');
    key('t');
    await waitFor(() => expect(container.querySelector('[aria-label="取消置顶"]')).not.toBeNull());
    expect(fake.calls).toHaveLength(0);
  });

  it('a manual update check reports that the preview cannot update', async () => {
    const { container } = render(<App />);
    key(',');
    await waitFor(() => expect(container.querySelector('.settings-update-btn')).not.toBeNull());
    fireEvent.click(container.querySelector('.settings-update-btn')!);
    await waitFor(() => expect(container.querySelector('.settings-update-msg')?.textContent).toBe('网页预览模式不支持更新，请使用桌面版'));
    expect(fake.shell.updater.check).not.toHaveBeenCalled();
  });
});
