import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import {
  UNPLAYABLE_MESSAGE,
  VideoPlayer,
  type VideoPlayerHandle,
  type VideoPlayerProps,
} from './VideoPlayer';
import type { CautionScanResult } from '../types';
import { emitMedia as emit, fakeMedia as fake, installFakeMedia, refusePlay } from '../testing/fakeMedia';

beforeAll(installFakeMedia);

afterEach(() => {
  cleanup();
  refusePlay(null);
});

const DIRECT = 'http://127.0.0.1:47821/stream?v=2';
const STREAM = 'http://127.0.0.1:47821/stream?v=3';

function mount(overrides: Partial<VideoPlayerProps> = {}) {
  const handleRef: { current: VideoPlayerHandle | null } = { current: null };
  let props: VideoPlayerProps = {
    src: DIRECT,
    transcode: false,
    durationHint: 0,
    caution: null,
    onDismissCaution: vi.fn(),
    onNaturalSize: vi.fn(),
    onDuration: vi.fn(),
    onTime: vi.fn(),
    onError: vi.fn(),
    onLoad: vi.fn(),
    onNeedTranscode: vi.fn(),
    onToggleFullscreen: vi.fn(),
    handleRef,
    ...overrides,
  };
  const view = render(<VideoPlayer {...props} />);
  const q = <T extends Element>(selector: string) => view.container.querySelector<T>(selector);
  const button = (label: string) => q<HTMLButtonElement>(`.video-controls [aria-label="${label}"]`)!;
  return {
    container: view.container,
    props: () => props,
    handle: () => handleRef.current!,
    handleRef,
    video: () => q<HTMLVideoElement>('video')!,
    media: () => fake(q<HTMLVideoElement>('video')!),
    slider: () => q<HTMLInputElement>('.video-progress')!,
    overlay: () => q<HTMLButtonElement>('.video-play-overlay'),
    hint: () => q('.video-transcode-hint'),
    time: () => q('.video-time')!.textContent,
    button,
    playButton: () => q<HTMLButtonElement>('.video-controls .video-ctrl-btn')!,
    speed: () => button('倍速'),
    update(changes: Partial<VideoPlayerProps>) {
      props = { ...props, ...changes };
      view.rerender(<VideoPlayer {...props} />);
    },
    lastTime: () => (props.onTime as ReturnType<typeof vi.fn>).mock.lastCall?.[0],
  };
}
type Player = ReturnType<typeof mount>;

/** The element learns its duration and becomes playable. */
function ready(player: Player, duration: number) {
  const el = player.video();
  fake(el).duration = duration;
  emit(el, 'loadedmetadata');
  emit(el, 'canplay');
}

function playedTo(player: Player, seconds: number) {
  player.media().currentTime = seconds;
  emit(player.video(), 'timeupdate');
}

function act0(run: () => void) {
  act(() => {
    run();
  });
}

function query(url: string) {
  return Object.fromEntries(new URL(url).searchParams);
}

describe('first frame', () => {
  it.each([
    [5, 0.1],
    [100, 0.16],
    [0.44, 0],
  ])('a direct %s s video is shown paused at %s s with the big play button', (duration, shownAt) => {
    const player = mount();
    ready(player, duration);
    expect(player.media().currentTime).toBeCloseTo(shownAt, 9);
    expect(player.media().paused).toBe(true);
    expect(player.overlay()).not.toBeNull();
    expect(player.playButton().textContent).toBe('播放');
    expect(player.playButton().title).toBe('播放（空格）');
  });

  it('never moves a stream, and shows the stream notice until it can play', () => {
    const player = mount({ src: STREAM, transcode: true, durationHint: 100 });
    expect(player.hint()?.textContent).toBe('正在兼容转码播放（HEVC 等编码）…');
    expect(player.overlay()).toBeNull();
    ready(player, Number.POSITIVE_INFINITY);
    expect(player.media().currentTime).toBe(0);
    expect(player.hint()).toBeNull();
    expect(player.overlay()).not.toBeNull();
    expect(player.time()).toBe('0:00 / 1:40');
  });

  it('pauses a play that nobody asked for', () => {
    const player = mount();
    ready(player, 5);
    act0(() => void player.video().play());
    expect(player.media().paused).toBe(true);
    expect(player.overlay()).not.toBeNull();
  });

  it('reports the size, the duration and the loaded state of the element', () => {
    const player = mount();
    Object.assign(player.media(), { videoWidth: 1280, videoHeight: 720 });
    ready(player, 42);
    expect(player.props().onNaturalSize).toHaveBeenCalledWith({ width: 1280, height: 720 });
    expect(player.props().onDuration).toHaveBeenLastCalledWith(42);
    expect(player.props().onLoad).toHaveBeenCalled();
    expect(player.slider().max).toBe('42');
  });
});

describe('direct playback', () => {
  it('clamps seekTo to the known duration', () => {
    const player = mount({ durationHint: 60 });
    ready(player, 60);
    act0(() => player.handle().seekTo(75));
    expect(player.media().currentTime).toBeCloseTo(59.95, 9);
    expect(player.lastTime()).toBeCloseTo(59.95, 9);
    act0(() => player.handle().seekTo(-3));
    expect(player.media().currentTime).toBe(0);
    expect(player.lastTime()).toBe(0);
  });

  it('plays the first start from 0 even after a seek, later starts from where it stands', () => {
    const player = mount();
    ready(player, 60);
    act0(() => player.handle().seekTo(30));
    fireEvent.click(player.overlay()!);
    expect(player.media().currentTime).toBe(0);
    expect(player.media().paused).toBe(false);
    expect(player.overlay()).toBeNull();
    expect(player.playButton().textContent).toBe('暂停');
    expect(player.playButton().title).toBe('暂停（空格）');

    playedTo(player, 12);
    act0(() => player.handle().togglePause());
    expect(player.media().paused).toBe(true);
    act0(() => player.handle().seekBy(10));
    expect(player.media().currentTime).toBe(22);
    act0(() => player.handle().togglePause());
    expect(player.media().currentTime).toBe(22);
    expect(player.media().paused).toBe(false);
  });

  it('stays paused when the element can play again after a seek', () => {
    const player = mount();
    ready(player, 60);
    fireEvent.click(player.overlay()!);
    playedTo(player, 12);
    act0(() => player.handle().togglePause());
    act0(() => player.handle().seekBy(10));
    // Browsers announce "can play" once more when the seek's data arrives.
    emit(player.video(), 'canplay');
    expect(player.media().paused).toBe(true);
    expect(player.media().currentTime).toBe(22);
    act0(() => player.handle().togglePause());
    expect(player.media().paused).toBe(false);
  });

  it('finishes at the end and replays from 0 on the same element', () => {
    const player = mount();
    ready(player, 20);
    fireEvent.click(player.overlay()!);
    const el = player.video();
    playedTo(player, 19.98);
    fake(el).ended = true;
    fake(el).paused = true;
    emit(el, 'ended');
    expect(player.lastTime()).toBe(20);
    expect(player.overlay()).not.toBeNull();
    fireEvent.click(player.overlay()!);
    expect(player.video()).toBe(el);
    expect(fake(el).currentTime).toBe(0);
    expect(fake(el).paused).toBe(false);
  });

  it('moves the element with every input of a drag and takes no time updates meanwhile', () => {
    const player = mount();
    ready(player, 60);
    const slider = player.slider();
    fireEvent.pointerDown(slider);
    slider.value = '25';
    fireEvent.input(slider);
    expect(player.media().currentTime).toBe(25);
    player.media().currentTime = 3;
    emit(player.video(), 'timeupdate');
    expect(player.lastTime()).toBe(25);
    fireEvent.pointerUp(slider);
    expect(player.media().currentTime).toBe(25);
    playedTo(player, 26);
    expect(player.lastTime()).toBe(26);
  });

  it('gives the focus back to the page once a pointer press on the slider is released, not when it came by Tab', () => {
    const player = mount();
    ready(player, 60);
    const slider = player.slider();
    // Reached by Tab: it keeps the focus through its own keys.
    slider.focus();
    slider.value = '1';
    fireEvent.input(slider);
    fireEvent.change(slider);
    expect(document.activeElement).toBe(slider);
    // Pressed with the pointer (which focuses it) and released off the slider.
    fireEvent.pointerDown(slider);
    slider.focus();
    fireEvent.pointerUp(document.body);
    expect(document.activeElement).not.toBe(slider);
  });

  it('draws the big play button\'s triangle with its fixed path', () => {
    const player = mount();
    expect(player.overlay()!.querySelector('path')!.getAttribute('d')).toBe('M8.4 5.8v12.4L19 12 8.4 5.8Z');
  });

  it('keeps a known duration from shrinking when the hint changes', () => {
    const player = mount();
    ready(player, 50);
    player.update({ durationHint: 40 });
    expect(player.time()).toBe('0:00 / 0:50');
    player.update({ durationHint: 70 });
    expect(player.time()).toBe('0:00 / 1:10');
    act0(() => player.handle().seekTo(80));
    expect(player.media().currentTime).toBeCloseTo(69.95, 9);
  });
});

describe('stream playback', () => {
  function playingStream() {
    const player = mount({ src: STREAM, transcode: true, durationHint: 100 });
    ready(player, Number.POSITIVE_INFINITY);
    fireEvent.click(player.overlay()!);
    playedTo(player, 30);
    return player;
  }

  it('reloads for a seek of 0.2 s or more and only moves the slider for a closer one', () => {
    const player = playingStream();
    const first = player.video();

    act0(() => player.handle().seekTo(30.1));
    expect(player.video()).toBe(first);
    expect(player.slider().value).toBe('30.1');

    playedTo(player, 30);
    fireEvent.click(player.button('快进 10 秒'));
    const second = player.video();
    expect(second).not.toBe(first);
    expect(query(second.src)).toMatchObject({ v: '3', t: '40.000' });
    expect(query(second.src)._).toMatch(/^\d+$/);
    expect(player.hint()).not.toBeNull();
    // The old element and its download are let go.
    expect(first.isConnected).toBe(false);
    expect(first.hasAttribute('src')).toBe(false);
    expect(fake(first).loads).toBe(1);

    ready(player, Number.POSITIVE_INFINITY);
    playedTo(player, 2);
    expect(player.lastTime()).toBe(42);

    act0(() => player.handle().seekTo(0));
    const third = player.video();
    expect(third).not.toBe(second);
    expect(query(third.src)).not.toHaveProperty('t');
    expect(query(third.src).v).toBe('3');
  });

  it('learns no duration from a reloaded live stream whose length is unknown', () => {
    const player = mount({ src: STREAM, transcode: true });
    ready(player, Number.POSITIVE_INFINITY);
    act0(() => player.handle().seekTo(40));
    ready(player, Number.POSITIVE_INFINITY);
    playedTo(player, 5);
    expect(player.lastTime()).toBe(45);
    expect(player.props().onDuration).not.toHaveBeenCalled();
    act0(() => player.handle().seekBy(30));
    expect(query(player.video().src).t).toBe('75.000');
  });

  it('takes its duration as offset plus the length the reloaded element reports', () => {
    const player = mount({ src: STREAM, transcode: true });
    ready(player, Number.POSITIVE_INFINITY);
    act0(() => player.handle().seekTo(40));
    ready(player, 20);
    expect(player.props().onDuration).toHaveBeenLastCalledWith(60);
    expect(player.time()).toBe('0:40 / 1:00');
  });

  it('plays on after a seek when it had been started, even if paused meanwhile', () => {
    const player = playingStream();
    fireEvent.click(player.playButton());
    expect(player.media().paused).toBe(true);
    act0(() => player.handle().seekBy(20));
    expect(query(player.video().src).t).toBe('50.000');
    ready(player, Number.POSITIVE_INFINITY);
    expect(player.media().paused).toBe(false);
    expect(player.playButton().textContent).toBe('暂停');
  });

  it('stays paused after a seek when it was never started', () => {
    const player = mount({ src: STREAM, transcode: true, durationHint: 100 });
    ready(player, Number.POSITIVE_INFINITY);
    act0(() => player.handle().seekTo(50));
    ready(player, Number.POSITIVE_INFINITY);
    expect(player.media().plays).toBe(0);
    expect(player.media().paused).toBe(true);
    expect(player.overlay()).not.toBeNull();
  });

  it('ignores events of the element it replaced', () => {
    const player = playingStream();
    const old = player.video();
    act0(() => player.handle().seekTo(60));
    fake(old).currentTime = 31;
    emit(old, 'timeupdate');
    emit(old, 'ended');
    expect(player.lastTime()).toBe(60);
    ready(player, Number.POSITIVE_INFINITY);
    expect(player.media().paused).toBe(false);
  });

  it('reloads from the beginning when started at the end', () => {
    const player = playingStream();
    act0(() => player.handle().seekTo(99));
    ready(player, Number.POSITIVE_INFINITY);
    const el = player.video();
    fake(el).ended = true;
    fake(el).paused = true;
    emit(el, 'ended');
    expect(player.overlay()).not.toBeNull();
    fireEvent.click(player.overlay()!);
    expect(player.video()).not.toBe(el);
    expect(query(player.video().src)).not.toHaveProperty('t');
    ready(player, Number.POSITIVE_INFINITY);
    expect(player.media().paused).toBe(false);
    playedTo(player, 1);
    expect(player.lastTime()).toBe(1);
  });

  it('seeks once when a drag ends, whether by pointer or by key', () => {
    const player = playingStream();
    const first = player.video();
    let slider = player.slider();
    fireEvent.pointerDown(slider);
    for (const value of ['35', '45', '55']) {
      slider.value = value;
      fireEvent.input(slider);
    }
    expect(player.video()).toBe(first);
    expect(player.lastTime()).toBe(55);
    fireEvent.pointerUp(slider);
    fireEvent.change(slider);
    const second = player.video();
    expect(second).not.toBe(first);
    expect(query(second.src).t).toBe('55.000');
    ready(player, Number.POSITIVE_INFINITY);

    // A key moves the value with an input and commits it with a change, with no pointer.
    slider = player.slider();
    slider.value = '65';
    fireEvent.input(slider);
    fireEvent.change(slider);
    expect(query(player.video().src).t).toBe('65.000');
    ready(player, Number.POSITIVE_INFINITY);
    playedTo(player, 1);
    expect(player.lastTime()).toBe(66);
  });
});

describe('speed', () => {
  it('cycles back to 1x and keeps the speed on a reloaded stream', () => {
    const player = mount({ src: STREAM, transcode: true, durationHint: 100 });
    ready(player, Number.POSITIVE_INFINITY);
    const seen = [];
    for (let i = 0; i < 4; i += 1) {
      fireEvent.click(player.speed());
      seen.push([player.speed().textContent, player.media().playbackRate]);
    }
    expect(seen).toEqual([
      ['1.25x', 1.25],
      ['1.5x', 1.5],
      ['2x', 2],
      ['1x', 1],
    ]);
    fireEvent.click(player.speed());
    fireEvent.click(player.speed());
    act0(() => player.handle().seekTo(50));
    ready(player, Number.POSITIVE_INFINITY);
    expect(player.media().playbackRate).toBe(1.5);
    expect(player.speed().textContent).toBe('1.5x');

    player.update({ src: `${STREAM}0` });
    expect(player.speed().textContent).toBe('1x');
  });

  it('follows a rate set on the element itself', () => {
    const player = mount();
    ready(player, 10);
    act0(() => {
      player.video().playbackRate = 1.249;
    });
    expect(player.speed().textContent).toBe('1.25x');
  });
});

describe('failures', () => {
  function failAt(player: Player, seconds: number, code: number) {
    Object.assign(player.media(), { currentTime: seconds, error: { code } });
    emit(player.video(), 'error');
  }

  it('asks once for transcoding, then reports that the video cannot play', () => {
    const player = mount();
    ready(player, 10);
    failAt(player, 0.5, 3);
    expect(player.props().onNeedTranscode).toHaveBeenCalledTimes(1);
    expect(player.props().onError).not.toHaveBeenCalled();
    failAt(player, 0.5, 3);
    expect(player.props().onNeedTranscode).toHaveBeenCalledTimes(1);
    expect(player.props().onError).toHaveBeenCalledWith(UNPLAYABLE_MESSAGE);
  });

  it('reports a stream that fails before a second of playback', () => {
    const player = mount();
    ready(player, 10);
    failAt(player, 0.5, 3);
    player.update({ src: STREAM, transcode: true });
    ready(player, Number.POSITIVE_INFINITY);
    failAt(player, 0.5, 3);
    expect(player.props().onNeedTranscode).toHaveBeenCalledTimes(1);
    expect(player.props().onError).toHaveBeenCalledWith('无法播放该视频，文件可能已损坏或不支持');
  });

  it('reports at once when no transcoding can be asked for', () => {
    const player = mount({ onNeedTranscode: undefined });
    failAt(player, 0, 4);
    expect(player.props().onError).toHaveBeenCalledWith(UNPLAYABLE_MESSAGE);
  });

  it.each([
    ['a network error at 5 s of 60 s', 5, 2],
    ['a decoding error at 5 s of 60 s', 5, 3],
    ['any error near the end', 59.7, 4],
  ])('finishes silently on %s', (_name, seconds, code) => {
    const player = mount({ durationHint: 60 });
    ready(player, 60);
    fireEvent.click(player.overlay()!);
    failAt(player, seconds, code);
    expect(player.props().onError).not.toHaveBeenCalled();
    expect(player.props().onNeedTranscode).not.toHaveBeenCalled();
    expect(player.media().paused).toBe(true);
    expect(player.slider().value).toBe('60');
    expect(player.lastTime()).toBe(60);
    expect(player.overlay()).not.toBeNull();
  });

  it('takes a refused play as paused, but not a play withdrawn by a pause', async () => {
    const player = mount();
    ready(player, 10);
    refusePlay('NotAllowedError');
    await act(async () => {
      fireEvent.click(player.overlay()!);
    });
    expect(player.overlay()).not.toBeNull();
    expect(player.playButton().textContent).toBe('播放');
    // With the request cleared, a play the user did not ask for is undone.
    refusePlay(null);
    act0(() => void player.video().play());
    expect(player.media().paused).toBe(true);

    refusePlay('AbortError');
    await act(async () => {
      fireEvent.click(player.overlay()!);
    });
    expect(player.playButton().textContent).toBe('暂停');
  });
});

describe('reset and handle', () => {
  it('resets on a new source but keeps the mirror', () => {
    const player = mount({ durationHint: 60 });
    ready(player, 60);
    fireEvent.click(player.overlay()!);
    playedTo(player, 12);
    act0(() => player.handle().toggleMirror());
    expect(player.video().classList.contains('mirrored')).toBe(true);
    const mirror = player.button('左右镜像');
    expect(mirror.classList.contains('active')).toBe(true);
    expect(mirror.getAttribute('aria-pressed')).toBe('true');

    const old = player.video();
    player.update({ src: STREAM, transcode: true, durationHint: 0 });
    expect(player.video()).not.toBe(old);
    expect(player.video().src).toBe(STREAM);
    expect(player.video().className).toBe('viewer-video mirrored');
    expect(player.time()).toBe('0:00 / 0:00');
    expect(player.hint()).not.toBeNull();
    fireEvent.click(player.button('左右镜像'));
    expect(player.video().className).toBe('viewer-video');
  });

  it('fills the handle while mounted and clears it afterwards', () => {
    const player = mount();
    expect(player.handleRef.current).not.toBeNull();
    cleanup();
    expect(player.handleRef.current).toBeNull();
  });

  it('sends double clicks to full screen and keeps control presses from the page', () => {
    const pageDown = vi.fn();
    document.addEventListener('mousedown', pageDown);
    const player = mount();
    ready(player, 10);
    fireEvent.dblClick(player.overlay()!);
    fireEvent.dblClick(player.video());
    expect(player.props().onToggleFullscreen).toHaveBeenCalledTimes(2);
    fireEvent.mouseDown(player.speed());
    expect(pageDown).not.toHaveBeenCalled();
    fireEvent.click(player.video());
    expect(player.media().paused).toBe(false);
    fireEvent.click(player.video());
    expect(player.media().paused).toBe(true);
    document.removeEventListener('mousedown', pageDown);
  });
});

describe('caution banner', () => {
  function banner(caution: CautionScanResult) {
    const player = mount({ caution });
    const box = player.container.querySelector('.video-caution')!;
    return {
      player,
      title: box.querySelector('.video-caution-copy strong')!.textContent,
      text: box.querySelector('.video-caution-copy p')!.textContent,
      dismiss: box.querySelector<HTMLButtonElement>('.video-caution-dismiss')!,
    };
  }

  it('names the first two hosts', () => {
    const { title, text } = banner({ urls: ['a.example.com', 'b.example.net', 'c.example.org'], fromDownloader: false });
    expect(title).toBe('片中含有网址水印');
    expect(text).toBe(
      'Tolvia只在本地播放，不会打开网页，这个文件也不是木马。 画面里出现了 a.example.com、b.example.net。请不要点击或访问。 若仍弹出网站，请检查是否还有其他播放器或下载软件在运行。',
    );
  });

  it('ends with the downloader sentence for a downloader folder', () => {
    const hosts = banner({ urls: ['pan.example.com'], fromDownloader: true });
    expect(hosts.title).toBe('片中含有网址水印');
    expect(hosts.text.endsWith('。 若浏览器仍自己弹出，多半是网盘客户端广告。')).toBe(true);
    cleanup();
    const folder = banner({ urls: [], fromDownloader: true });
    expect(folder.title).toBe('网盘目录中的视频');
    expect(folder.text).toBe('Tolvia只在本地播放，不会打开网页，这个文件也不是木马。 若浏览器仍自己弹出，多半是网盘客户端广告。');
    expect(folder.dismiss.textContent).toBe('知道了');
    fireEvent.click(folder.dismiss);
    expect(folder.player.props().onDismissCaution).toHaveBeenCalledTimes(1);
  });

  it('is absent without a caution', () => {
    const player = mount();
    expect(player.container.querySelector('.video-caution')).toBeNull();
  });
});
