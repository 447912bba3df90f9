// The editor's canvas work as plain functions: each makes a new canvas and leaves its input untouched.
import { clamp } from './clamp';

export const TEXT_FONT_STACK = '"Microsoft YaHei UI", "Segoe UI", "PingFang SC", sans-serif';

/** A piece of text above the picture, not yet drawn into it; x, y, size in picture pixels. */
export interface TextLayer {
  id: string;
  x: number;
  y: number;
  text: string;
  size: number;
  color: string;
}

/** A selection in picture pixels, fractions allowed, not necessarily inside the picture. */
export interface CropRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export type ColorFilterId = 'none' | 'gray' | 'sepia' | 'cool' | 'warm' | 'contrast';

/** The webview gave no 2-D context (a canvas beyond its limits, or memory exhausted). */
export class CanvasUnavailable extends Error {
  constructor() {
    super('canvas unavailable');
  }
}

export function context2d(c: HTMLCanvasElement): CanvasRenderingContext2D {
  const ctx = c.getContext('2d');
  if (!ctx) throw new CanvasUnavailable();
  return ctx;
}

/** A blank canvas of that size with its drawing context. */
export function newCanvas(width: number, height: number): [HTMLCanvasElement, CanvasRenderingContext2D] {
  const c = document.createElement('canvas');
  c.width = width;
  c.height = height;
  return [c, context2d(c)];
}

export function loadImageElement(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    // Set before the source, or the pixels could not be read back and exported.
    img.crossOrigin = 'anonymous';
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('image failed to load'));
    img.src = src;
  });
}

export function cloneCanvas(c: HTMLCanvasElement): HTMLCanvasElement {
  const [out, ctx] = newCanvas(c.width, c.height);
  ctx.drawImage(c, 0, 0);
  return out;
}

/** Turned by `turns` quarter turns, 1 clockwise and -1 anticlockwise. */
export function rotateCanvas(c: HTMLCanvasElement, turns: number): HTMLCanvasElement {
  const [out, ctx] = newCanvas(c.height, c.width);
  ctx.translate(out.width / 2, out.height / 2);
  ctx.rotate((turns * Math.PI) / 2);
  ctx.drawImage(c, -c.width / 2, -c.height / 2);
  return out;
}

/** The whole-pixel area that a crop of (x, y, w, h) takes from a picture of that size. */
export function cropArea(width: number, height: number, x: number, y: number, w: number, h: number) {
  const x0 = Math.max(0, Math.floor(x));
  const y0 = Math.max(0, Math.floor(y));
  return {
    x: x0,
    y: y0,
    w: clamp(Math.floor(w), 1, width - x0),
    h: clamp(Math.floor(h), 1, height - y0),
  };
}

export function cropCanvas(c: HTMLCanvasElement, x: number, y: number, w: number, h: number): HTMLCanvasElement {
  const a = cropArea(c.width, c.height, x, y, w, h);
  const [out, ctx] = newCanvas(a.w, a.h);
  ctx.drawImage(c, a.x, a.y, a.w, a.h, 0, 0, a.w, a.h);
  return out;
}

export function resizeCanvas(c: HTMLCanvasElement, w: number, h: number): HTMLCanvasElement {
  const [out, ctx] = newCanvas(Math.max(1, Math.round(w)), Math.max(1, Math.round(h)));
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(c, 0, 0, out.width, out.height);
  return out;
}

type Mix = (r: number, g: number, b: number) => [number, number, number];

const MIXES: Record<Exclude<ColorFilterId, 'none'>, Mix> = {
  gray: (r, g, b) => {
    const v = 0.299 * r + 0.587 * g + 0.114 * b;
    return [v, v, v];
  },
  sepia: (r, g, b) => [
    Math.min(255, 0.393 * r + 0.769 * g + 0.189 * b),
    Math.min(255, 0.349 * r + 0.686 * g + 0.168 * b),
    Math.min(255, 0.272 * r + 0.534 * g + 0.131 * b),
  ],
  cool: (r, g, b) => [0.92 * r, g, Math.min(255, 1.12 * b)],
  warm: (r, g, b) => [Math.min(255, 1.12 * r), g, 0.9 * b],
  contrast: (r, g, b) => [stretch(r), stretch(g), stretch(b)],
};

function stretch(v: number) {
  return clamp((v - 128) * 1.35 + 128, 0, 255);
}

/**
 * Recomputes red, green and blue of RGBA pixels in place, alpha untouched; the clamped array
 * rounds a half to the even neighbour and clamps to 0..255 as it stores.
 */
export function filterPixels(data: Uint8ClampedArray, id: ColorFilterId) {
  if (id === 'none') return;
  const mix = MIXES[id];
  for (let i = 0; i < data.length; i += 4) {
    const [r, g, b] = mix(data[i], data[i + 1], data[i + 2]);
    data[i] = r;
    data[i + 1] = g;
    data[i + 2] = b;
  }
}

export function applyColorFilter(c: HTMLCanvasElement, id: ColorFilterId): HTMLCanvasElement {
  const out = cloneCanvas(c);
  if (id === 'none') return out;
  const ctx = context2d(out);
  const pixels = ctx.getImageData(0, 0, out.width, out.height);
  filterPixels(pixels.data, id);
  ctx.putImageData(pixels, 0, 0);
  return out;
}

export async function encodeCanvas(c: HTMLCanvasElement, mime: string, quality?: number): Promise<Blob> {
  let source = c;
  if (mime === 'image/jpeg') {
    // JPEG has no transparency: erased areas come out white rather than black.
    const [flat, ctx] = newCanvas(c.width, c.height);
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, flat.width, flat.height);
    ctx.drawImage(c, 0, 0);
    source = flat;
  }
  const blob = await new Promise<Blob | null>((resolve) => source.toBlob(resolve, mime, quality));
  if (!blob) throw new Error('encoding failed');
  return blob;
}

export async function estimateEncodedSize(c: HTMLCanvasElement, mime: string, quality?: number): Promise<number> {
  return (await encodeCanvas(c, mime, quality)).size;
}

export function formatBytes(n: number): string {
  if (n < 1024) return `${n} B`;
  if (n < 1048576) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / 1048576).toFixed(2)} MB`;
}

export function extensionForMime(mime: string): string {
  if (mime === 'image/jpeg') return 'jpg';
  if (mime === 'image/webp') return 'webp';
  return 'png';
}

/** The name offered in the save dialog: the file's stem, "-edit" and the type's extension. */
export function editFileName(fileName: string, mime: string): string {
  const stem = fileName.replace(/\.[^.]*$/, '') || 'tolvia-edit';
  return `${stem}-edit.${extensionForMime(mime)}`;
}

export function isBlankLayer(layer: TextLayer): boolean {
  return layer.text.trim() === '';
}

export function drawTextLayers(ctx: CanvasRenderingContext2D, layers: readonly TextLayer[]) {
  for (const layer of layers) {
    if (isBlankLayer(layer)) continue;
    ctx.font = `${layer.size}px ${TEXT_FONT_STACK}`;
    ctx.fillStyle = layer.color;
    ctx.textBaseline = 'top';
    ctx.shadowColor = 'rgba(0,0,0,0.45)';
    ctx.shadowBlur = 2;
    ctx.shadowOffsetX = 0;
    ctx.shadowOffsetY = 0;
    ctx.fillText(layer.text, layer.x, layer.y);
    ctx.shadowBlur = 0;
  }
}

export function newTextLayerId(): string {
  return `t-${Date.now()}-${Math.random().toString(36).slice(2, 7)}`;
}
