// Native previews arrive as PNG data URLs. WebKit refuses to load a data URL of
// about 64 MiB or more (a 16 MP picture that compresses poorly already gets
// there), so a long one is handed to the picture element as an object URL of
// the same bytes, or as the address where the shell keeps them. Those hold the
// whole PNG: whoever shows one releases it.
import type { HeldReply } from './desktop-api';

/** Longer data URLs become object URLs; well below the webview's own limit. */
export const MAX_DATA_URL_LENGTH = 32 * 1024 * 1024;

/** The sources made here, each with what frees it. */
const owned = new Map<string, () => void>();

const BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const VALUE = new Uint8Array(256).fill(255);
for (let i = 0; i < BASE64.length; i++) VALUE[BASE64.charCodeAt(i)] = i;

type NativeBase64 = { fromBase64?: (text: string) => Uint8Array<ArrayBuffer> };

/** The bytes of base64 text (no white space): the engine's own decoder where it has one. */
export function base64Bytes(text: string): Uint8Array<ArrayBuffer> {
  const engine = Uint8Array as unknown as NativeBase64;
  return engine.fromBase64 ? engine.fromBase64(text) : base64BytesByTable(text);
}

/** A table decoder; atob with a per-character copy is several times slower. */
export function base64BytesByTable(text: string): Uint8Array<ArrayBuffer> {
  const chars = new TextEncoder().encode(text);
  let end = chars.length;
  while (end > 0 && chars[end - 1] === 61 /* = */) end--;
  const out = new Uint8Array(Math.floor((end * 3) / 4));
  let o = 0;
  let i = 0;
  for (; i + 4 <= end; i += 4) {
    const n = (VALUE[chars[i]] << 18) | (VALUE[chars[i + 1]] << 12) | (VALUE[chars[i + 2]] << 6) | VALUE[chars[i + 3]];
    out[o++] = n >> 16;
    out[o++] = (n >> 8) & 255;
    out[o++] = n & 255;
  }
  const rest = end - i;
  if (rest >= 2) {
    const n = (VALUE[chars[i]] << 18) | (VALUE[chars[i + 1]] << 12) | (rest === 3 ? VALUE[chars[i + 2]] << 6 : 0);
    out[o++] = n >> 16;
    if (rest === 3) out[o++] = (n >> 8) & 255;
  }
  return out;
}

/**
 * A source the webview can load for a preview's data URL: itself, or an object URL when it is too long.
 * A preview that came as the bytes of its data URL gets an object URL of them; one the shell keeps, its
 * address, until released.
 */
export function displayablePreview(dataUrl: string | Blob | HeldReply, limit = MAX_DATA_URL_LENGTH): string {
  if (dataUrl instanceof Blob) return ownedUrl(dataUrl);
  if (typeof dataUrl !== 'string') {
    owned.set(dataUrl.url, () => dataUrl.release());
    return dataUrl.url;
  }
  if (dataUrl.length <= limit || !dataUrl.startsWith('data:')) return dataUrl;
  const comma = dataUrl.indexOf(',');
  const header = dataUrl.slice(5, comma);
  if (comma < 0 || !header.endsWith(';base64')) return dataUrl;
  return ownedUrl(new Blob([base64Bytes(dataUrl.slice(comma + 1))], { type: header.slice(0, -';base64'.length) }));
}

function ownedUrl(blob: Blob): string {
  const url = URL.createObjectURL(blob);
  owned.set(url, () => URL.revokeObjectURL(url));
  return url;
}

/** Frees a source made by displayablePreview; any other source is left alone. */
export function releasePreview(src: string): void {
  const free = owned.get(src);
  if (!free) return;
  owned.delete(src);
  free();
}
