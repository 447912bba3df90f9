// A 2-D context that draws nothing, for page tests: canvases keep their sizes, text drawn into
// them is recorded, and encoding gives a blob of a set size. Real pixels are the browser suite's.
import { vi } from 'vitest';

export interface FakeCanvas {
  /** Every fillText call, in order. */
  texts: string[];
  /** The byte size of the next encodings; 0 makes the encoder yield nothing. */
  blobSize: number;
}

export function installFakeCanvas(): FakeCanvas {
  const fake: FakeCanvas = { texts: [], blobSize: 2048 };
  const contexts = new WeakMap<HTMLCanvasElement, object>();
  const noop = () => {};
  const make = () => ({
    drawImage: noop,
    clearRect: noop,
    fillRect: noop,
    translate: noop,
    rotate: noop,
    beginPath: noop,
    arc: noop,
    fill: noop,
    putImageData: noop,
    getImageData: (_x: number, _y: number, w: number, h: number) => ({ data: new Uint8ClampedArray(w * h * 4) }),
    fillText: (text: string) => void fake.texts.push(text),
  });
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    let ctx = contexts.get(this);
    if (!ctx) contexts.set(this, (ctx = make()));
    return ctx as unknown as RenderingContext;
  });
  vi.spyOn(HTMLCanvasElement.prototype, 'toBlob').mockImplementation((callback: BlobCallback, type?: string) =>
    setTimeout(() => callback(fake.blobSize > 0 ? new Blob([new Uint8Array(fake.blobSize)], { type }) : null), 0),
  );
  return fake;
}
