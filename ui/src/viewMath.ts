// Geometry of the picture view, the bird's-eye map and the thumbnail rail.
import { clamp } from './clamp';
import type { Point } from './types';

export const SNAP_SCALES = [0.25, 0.5, 1, 1.5, 2, 3, 4, 5, 6, 8, 10] as const;
export const MIN_SCALE = 0.05;
export const MAX_SCALE = 20;
export const WHEEL_OUT = 0.9;
export const WHEEL_IN = 1.1;
export const FIT_MARGIN = 24;
export const OVERVIEW_MAX_WIDTH = 168;
export const OVERVIEW_MAX_HEIGHT = 120;
export const THUMB_ITEM_HEIGHT = 72;
export const THUMB_OVERSCAN = 8;
export const THUMB_DEFAULT_VIEWPORT = 800;
export const THUMB_LOADS_AT_ONCE = 2;

export function clampScale(scale: number): number {
  return clamp(scale, MIN_SCALE, MAX_SCALE);
}

export function snapScale(scale: number, tolerance = 0.03): number {
  return SNAP_SCALES.find((s) => Math.abs(s - scale) <= tolerance) ?? scale;
}

/**
 * The scale after one zoom step: clamped to the zoom range, then snapped, but only to a table
 * scale on the step's side of the current one, so a step never lands back where it started.
 */
export function zoomedScale(scale: number, factor: number): number {
  const stepped = clampScale(scale * factor);
  const snapped = snapScale(stepped);
  if (factor > 1 && snapped <= scale) return stepped;
  if (factor < 1 && snapped >= scale) return stepped;
  return snapped;
}

export function alignToDevicePixels(point: Point, ratio: number = window.devicePixelRatio || 1): Point {
  const d = Math.max(ratio, 1);
  return { x: Math.round(point.x * d) / d, y: Math.round(point.y * d) / d };
}

export function isCrispScale(scale: number, tolerance = 0.02): boolean {
  return Math.abs(scale - Math.round(scale)) < 0.001 || SNAP_SCALES.some((s) => Math.abs(s - scale) <= tolerance);
}

const quarterTurned = (rotation: number) => rotation % 180 !== 0;

/** The largest scale, at most 1, at which the (turned) picture fits the box less its margin. */
export function fitScale(boxW: number, boxH: number, naturalW: number, naturalH: number, rotation: number): number {
  if (!boxW || !boxH || !naturalW || !naturalH) return 1;
  const [w, h] = quarterTurned(rotation) ? [naturalH, naturalW] : [naturalW, naturalH];
  const availW = Math.max(boxW - FIT_MARGIN, 1);
  const availH = Math.max(boxH - FIT_MARGIN, 1);
  return Math.min(1, availW / w, availH / h);
}

export interface OverviewGeometry {
  mapW: number;
  mapH: number;
  mapScale: number;
  displayW: number;
  displayH: number;
  rect: { x: number; y: number; w: number; h: number };
}

export interface OverviewInput {
  naturalWidth: number;
  naturalHeight: number;
  scale: number;
  offset: Point;
  rotation: number;
  viewportWidth: number;
  viewportHeight: number;
}

export function overviewGeometry(input: OverviewInput): OverviewGeometry | null {
  const { naturalWidth, naturalHeight, scale, offset, rotation, viewportWidth: vw, viewportHeight: vh } = input;
  if (!naturalWidth || !naturalHeight || !vw || !vh) return null;
  const [w, h] = quarterTurned(rotation) ? [naturalHeight, naturalWidth] : [naturalWidth, naturalHeight];
  const displayW = w * scale;
  const displayH = h * scale;
  if (displayW <= vw + 1 && displayH <= vh + 1) return null;
  const mapScale = Math.min(OVERVIEW_MAX_WIDTH / w, OVERVIEW_MAX_HEIGHT / h);
  const mapW = w * mapScale;
  const mapH = h * mapScale;
  const left = displayW / 2 - vw / 2 - offset.x;
  const top = displayH / 2 - vh / 2 - offset.y;
  return {
    mapW,
    mapH,
    mapScale,
    displayW,
    displayH,
    rect: {
      x: clamp((left / displayW) * mapW, 0, mapW - 2),
      y: clamp((top / displayH) * mapH, 0, mapH - 2),
      w: clamp((vw / displayW) * mapW, 8, mapW),
      h: clamp((vh / displayH) * mapH, 8, mapH),
    },
  };
}

/** The offset that centres the view on a point of the map, given as fractions of its size. */
export function offsetForMapPoint(g: OverviewGeometry, fx: number, fy: number): Point {
  return { x: g.displayW * (0.5 - fx), y: g.displayH * (0.5 - fy) };
}

/** The rows [start, end) of the rail worth drawing. */
export function railWindow(count: number, scrollTop: number, measured: number): { start: number; end: number } {
  if (count <= 0) return { start: 0, end: 0 };
  const height = measured > 0 ? measured : THUMB_DEFAULT_VIEWPORT;
  // A scroll position taken over from a longer list must not put the window past this one's end.
  const start = clamp(Math.floor(scrollTop / THUMB_ITEM_HEIGHT) - THUMB_OVERSCAN, 0, count - 1);
  const end = clamp(start + Math.ceil(height / THUMB_ITEM_HEIGHT) + 2 * THUMB_OVERSCAN, start + 1, count);
  return { start, end };
}

/**
 * The rows whose thumbnails may be asked for now: from the top of the visible part down, the first
 * `THUMB_LOADS_AT_ONCE` rows for which `waiting` holds. A few at a time, so that the rail never
 * stands in the way of the current picture's bytes, and the top rows are shown first.
 */
export function railLoadTurns(count: number, scrollTop: number, measured: number, waiting: (row: number) => boolean): Set<number> {
  const height = measured > 0 ? measured : THUMB_DEFAULT_VIEWPORT;
  const first = Math.max(0, Math.floor(scrollTop / THUMB_ITEM_HEIGHT));
  const last = Math.min(count, Math.ceil((scrollTop + height) / THUMB_ITEM_HEIGHT));
  const turns = new Set<number>();
  for (let row = first; row < last && turns.size < THUMB_LOADS_AT_ONCE; row++) if (waiting(row)) turns.add(row);
  return turns;
}
