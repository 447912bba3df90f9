import { afterEach, describe, expect, it, vi } from 'vitest';
import { firstFramePosition, isAtVideoEnd, withStartOffset } from './playback';

describe('withStartOffset', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  const base = 'http://127.0.0.1:47821/stream?v=3';
  const at = (url: string, t: number) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(1_700_000_000_123);
    return withStartOffset(url, t);
  };

  it.each([
    [12.3456, `${base}&t=12.346&_=1700000000123`],
    [0.05, `${base}&_=1700000000123`],
    [0.051, `${base}&t=0.051&_=1700000000123`],
    [0, `${base}&_=1700000000123`],
  ])('offset %s on a playback URL', (t, expected) => {
    expect(at(base, t)).toBe(expected);
  });

  it('sets keys already present in their place instead of piling them up', () => {
    const url = at('http://127.0.0.1:47821/stream?t=5.000&v=3&_=1', 40);
    expect(url).toBe('http://127.0.0.1:47821/stream?t=40.000&v=3&_=1700000000123');
    expect(at('http://127.0.0.1:47821/stream?t=5.000&v=3', 0)).toBe(
      'http://127.0.0.1:47821/stream?v=3&_=1700000000123',
    );
  });

  it('appends both keys to a URL that does not parse, even a zero offset', () => {
    expect(at('stream?v=3', 0)).toBe('stream?v=3&t=0.000&_=1700000000123');
    expect(at('/local/clip.mp4', 7.5)).toBe('/local/clip.mp4?t=7.500&_=1700000000123');
  });
});

describe('isAtVideoEnd', () => {
  const running = { ended: false };
  it.each([
    [10, 9.59, false],
    [10, 9.6, true],
    [100, 96.9, false],
    [100, 97, true],
    [0.3, 0, true],
    [0.3, 0.1, true],
    [0, 1e6, false],
  ])('a %s s video at %s s: %s', (duration, pos, expected) => {
    expect(isAtVideoEnd(running, duration, pos)).toBe(expected);
  });

  it('counts an ended element without a duration, and never one that is missing', () => {
    expect(isAtVideoEnd({ ended: true }, 0, 0)).toBe(true);
    expect(isAtVideoEnd(null, 10, 10)).toBe(false);
  });
});

describe('firstFramePosition', () => {
  it.each([
    [5, 0, 0.1],
    [100, 0, 0.16],
    [0.44, 0, null],
    [0.45, 0, 0.009],
    [100, 0.04, 0.16],
    [100, 0.05, null],
    [Number.NaN, 0, null],
    [Number.POSITIVE_INFINITY, 0, null],
  ])('duration %s at %s s', (duration, time, expected) => {
    const result = firstFramePosition(duration, time);
    if (expected === null) expect(result).toBeNull();
    else expect(result).toBeCloseTo(expected, 9);
  });
});
