// A media element that plays nothing, for page tests: the test sets its time, duration and error
// and sends its events; play() and pause() answer like a browser's (play events, a promise).
import { act } from '@testing-library/preact';

export interface FakeMedia {
  currentTime: number;
  duration: number;
  paused: boolean;
  ended: boolean;
  error: { code: number } | null;
  playbackRate: number;
  videoWidth: number;
  videoHeight: number;
  loads: number;
  plays: number;
}

const fakes = new WeakMap<HTMLMediaElement, FakeMedia>();
// How the next play() answers: refused outright, or started and then interrupted.
let playRefusal: 'NotAllowedError' | 'AbortError' | null = null;

export function refusePlay(kind: typeof playRefusal) {
  playRefusal = kind;
}

export function fakeMedia(el: HTMLMediaElement): FakeMedia {
  let media = fakes.get(el);
  if (!media) {
    media = {
      currentTime: 0,
      duration: Number.NaN,
      paused: true,
      ended: false,
      error: null,
      playbackRate: 1,
      videoWidth: 0,
      videoHeight: 0,
      loads: 0,
      plays: 0,
    };
    fakes.set(el, media);
  }
  return media;
}

/** Puts the fake behind every video element of the test file (call it in beforeAll). */
export function installFakeMedia() {
  const proto = HTMLVideoElement.prototype;
  const fields = ['currentTime', 'duration', 'paused', 'ended', 'error', 'videoWidth', 'videoHeight'] as const;
  for (const field of fields) {
    Object.defineProperty(proto, field, {
      configurable: true,
      get(this: HTMLMediaElement) {
        return fakeMedia(this)[field];
      },
      set(this: HTMLMediaElement, value: never) {
        fakeMedia(this)[field] = value;
      },
    });
  }
  Object.defineProperty(proto, 'playbackRate', {
    configurable: true,
    get(this: HTMLMediaElement) {
      return fakeMedia(this).playbackRate;
    },
    set(this: HTMLMediaElement, value: number) {
      const media = fakeMedia(this);
      if (media.playbackRate === value) return;
      media.playbackRate = value;
      this.dispatchEvent(new Event('ratechange'));
    },
  });
  proto.play = function play(this: HTMLMediaElement) {
    const media = fakeMedia(this);
    media.plays += 1;
    if (playRefusal === 'NotAllowedError') return Promise.reject(new DOMException('no gesture', playRefusal));
    if (media.paused) {
      media.paused = false;
      media.ended = false;
      this.dispatchEvent(new Event('play'));
    }
    return playRefusal ? Promise.reject(new DOMException('interrupted', playRefusal)) : Promise.resolve();
  };
  proto.pause = function pause(this: HTMLMediaElement) {
    const media = fakeMedia(this);
    if (media.paused) return;
    media.paused = true;
    this.dispatchEvent(new Event('pause'));
  };
  proto.load = function load(this: HTMLMediaElement) {
    fakeMedia(this).loads += 1;
  };
}

export function emitMedia(el: HTMLMediaElement, name: string) {
  act(() => {
    el.dispatchEvent(new Event(name));
  });
}
