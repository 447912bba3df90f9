import { describe, expect, it } from 'vitest';
import {
  alignToDevicePixels,
  fitScale,
  isCrispScale,
  offsetForMapPoint,
  overviewGeometry,
  railLoadTurns,
  railWindow,
  snapScale,
  zoomedScale,
} from './viewMath';

describe('fit scale', () => {
  it.each([
    [1100, 600, 4000, 3000, 0, 0.192],
    [1100, 600, 4000, 3000, 90, 0.144],
    [1100, 600, 4000, 3000, 270, 0.144],
    [1100, 600, 300, 200, 0, 1],
    [0, 600, 4000, 3000, 0, 1],
    [1100, 600, 0, 0, 0, 1],
    [10, 10, 100, 100, 0, 0.01],
  ])('box %i×%i, picture %i×%i turned %i → %f', (bw, bh, nw, nh, r, want) => {
    expect(fitScale(bw, bh, nw, nh, r)).toBeCloseTo(want, 6);
  });
});

describe('wheel zoom and snapping', () => {
  it.each([
    [0.9, 1.1, 1],
    [0.3, 0.9, 0.25],
    [18.5, 1.1, 20],
    [0.05, 0.9, 0.05],
    [0.6, 1.1, 0.66],
    // A table scale behind the step is not snapped to: the step stands.
    [0.25, 1.1, 0.275],
    [0.25, 0.9, 0.225],
    [1, 1.1, 1.1],
    [0.26, 0.9, 0.25],
    [0.24, 1.1, 0.25],
    [0.24, 0.9, 0.216],
  ])('from %f by %f → %f', (from, factor, want) => expect(zoomedScale(from, factor)).toBeCloseTo(want, 9));

  // Keys and the wheel step by the same factors; every start must reach both ends of the range.
  it.each([0.05, 0.1, 0.192, 0.22, 0.25, 0.26, 0.5, 0.99, 1, 1.5, 3, 10, 19.9, 20])(
    'from %f both ends of 0.05..20 are reached, every step moving',
    (from) => {
      for (const [factor, end] of [[1.1, 20], [0.9, 0.05]]) {
        let s = from;
        for (let n = 0; n < 200 && s !== end; n++) {
          const next = zoomedScale(s, factor);
          expect(factor > 1 ? next > s : next < s).toBe(true);
          s = next;
        }
        expect(s).toBe(end);
      }
    },
  );

  it.each([
    [0.55, 0.08, 0.5],
    [0.4, 0.08, 0.4],
    [1.02, undefined, 1],
    [1.04, undefined, 1.04],
    [0.27, undefined, 0.25],
  ])('snapScale(%f, %s) = %f', (s, tol, want) => expect(snapScale(s, tol)).toBe(want));

  it.each([
    [7, true], [2.0004, true], [0.26, true], [0.24, true], [0.3, false], [6.5, false], [1.5, true],
  ])('isCrispScale(%f) = %s', (s, want) => expect(isCrispScale(s)).toBe(want));
});

describe('alignToDevicePixels', () => {
  it.each([
    [1.5, { x: 10.4, y: 0 }, 16 / 1.5, 0],
    [0.5, { x: 10.4, y: -3.6 }, 10, -4],
    [1, { x: -2.5, y: 2.5 }, -2, 3],
  ])('at ratio %f', (ratio, point, x, y) => {
    const r = alignToDevicePixels(point, ratio);
    expect(r.x).toBeCloseTo(x, 9);
    expect(r.y).toBeCloseTo(y, 9);
  });
});

describe('bird\'s-eye map geometry', () => {
  const base = { naturalWidth: 4000, naturalHeight: 3000, offset: { x: 0, y: 0 }, rotation: 0 };

  it('has no map while the picture fits (with one pixel of slack)', () => {
    expect(overviewGeometry({ ...base, scale: 0.25, viewportWidth: 1000, viewportHeight: 749 })).toBeNull();
    expect(overviewGeometry({ ...base, scale: 1, viewportWidth: 0, viewportHeight: 749 })).toBeNull();
    expect(overviewGeometry({ ...base, naturalWidth: 0, scale: 1, viewportWidth: 10, viewportHeight: 10 })).toBeNull();
  });

  it('998 × 748 at 0.25: a 160 × 120 map with the rectangle at 0.16, 0.16', () => {
    const g = overviewGeometry({ ...base, scale: 0.25, viewportWidth: 998, viewportHeight: 748 })!;
    expect([g.mapW, g.mapH]).toEqual([160, 120]);
    expect(g.rect.x).toBeCloseTo(0.16, 9);
    expect(g.rect.y).toBeCloseTo(0.16, 9);
    expect(g.rect.w).toBeCloseTo(159.68, 9);
    expect(g.rect.h).toBeCloseTo(119.68, 9);
  });

  it('scale 1 in 1000 × 600: the rectangle 60, 48, 40 × 24; the centre gives offset 0', () => {
    const g = overviewGeometry({ ...base, scale: 1, viewportWidth: 1000, viewportHeight: 600 })!;
    expect(g.rect).toEqual({ x: 60, y: 48, w: 40, h: 24 });
    expect(offsetForMapPoint(g, 0.5, 0.5)).toEqual({ x: 0, y: 0 });
    expect(offsetForMapPoint(g, 0, 0)).toEqual({ x: 2000, y: 1500 });
    // Beyond the map's edge the picture moves past its own edge: no limits.
    expect(offsetForMapPoint(g, 1.5, 0.5)).toEqual({ x: -4000, y: 0 });
  });

  it('a quarter turn gives a map of the turned shape; the rectangle stays within bounds', () => {
    const g = overviewGeometry({ ...base, rotation: 90, scale: 1, offset: { x: -9000, y: 9000 }, viewportWidth: 1000, viewportHeight: 600 })!;
    expect([g.mapW, g.mapH]).toEqual([90, 120]);
    expect(g.rect.x).toBe(88);
    expect(g.rect.y).toBe(0);
    expect(g.rect.h).toBe(18);
  });

  it('a small rectangle is at least 8 map pixels', () => {
    const g = overviewGeometry({ ...base, scale: 20, viewportWidth: 100, viewportHeight: 100 })!;
    expect([g.rect.w, g.rect.h]).toEqual([8, 8]);
  });
});

describe('rail window', () => {
  it.each([
    [1000, 7200, 800, 92, 120],
    [1000, 0, 800, 0, 28],
    [1000, 0, 0, 0, 28],
    [1000, 71_999, 800, 991, 1000],
    [5, 0, 800, 0, 5],
    [0, 500, 800, 0, 0],
    // A position left over from a longer list keeps the window inside this one.
    [3, 5000, 800, 2, 3],
    [2, 3520, 800, 1, 2],
  ])('%i items at %i with height %i → rows %i..%i', (count, top, height, start, end) => {
    expect(railWindow(count, top, height)).toEqual({ start, end });
  });
});

describe('rail load turns', () => {
  const rows = (set: Set<number>) => [...set];
  it.each([
    // Nothing loaded yet: the two top rows of the visible part.
    [1000, 0, 800, [], [0, 1]],
    [1000, 7200, 800, [], [100, 101]],
    // Settled rows and videos give their turn to the next ones down.
    [1000, 0, 800, [0, 1, 2], [3, 4]],
    [1000, 0, 800, [1], [0, 2]],
    // Only visible rows: the overscan rows wait until they are scrolled into view.
    [1000, 0, 144, [0, 1], []],
    [1000, 0, 0, Array.from({ length: 11 }, (_, i) => i), [11]],
    [1, 0, 800, [], [0]],
    [0, 0, 800, [], []],
    // A position left over from a longer list asks for nothing until the area has clamped it.
    [3, 5000, 800, [], []],
  ])('%i items at %i with height %i, done %j → %j', (count, top, height, done, turns) => {
    expect(rows(railLoadTurns(count, top, height, (row) => !done.includes(row)))).toEqual(turns);
  });
});
