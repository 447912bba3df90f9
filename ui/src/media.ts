// The page's copies of the media tables and the pure path and time functions.
import type { DialogFilter } from './desktop-api';

export const IMAGE_EXTENSIONS = [
  'jpg', 'jpeg', 'png', 'gif', 'webp', 'bmp', 'avif', 'ico', 'svg', 'tif', 'tiff', 'heic', 'heif', 'cur',
] as const;

export const VIDEO_EXTENSIONS = [
  'mp4', 'm4v', 'mov', 'qt', 'webm', 'mkv', 'avi', 'wmv', 'asf', 'flv', 'f4v', 'mpeg', 'mpg', 'mpe', 'm2v',
  'm1v', 'mp2v', 'ts', 'm2ts', 'mts', 'm2t', '3gp', '3g2', 'ogv', 'ogg', 'rm', 'rmvb', 'vob', 'mxf', 'hevc',
  'h265', 'h264', '265', '264', 'dat', 'divx', 'xvid', 'wtv', 'amv', 'nsv', 'nut', 'dv', 'y4m', 'm2p', 'mod',
  'tod', 'mjpg', 'mjpeg',
] as const;

/** Pictures whose source comes from the native preview command. */
export const NATIVE_DECODE_EXTENSIONS = ['tif', 'tiff', 'heic', 'heif'] as const;

export const MEDIA_OPEN_FILTERS: DialogFilter[] = [
  { name: '媒体文件', extensions: [...IMAGE_EXTENSIONS, ...VIDEO_EXTENSIONS] },
  { name: '视频文件', extensions: [...VIDEO_EXTENSIONS] },
  { name: '图片文件', extensions: [...IMAGE_EXTENSIONS] },
  { name: 'JPEG', extensions: ['jpg', 'jpeg'] },
  { name: 'PNG', extensions: ['png'] },
  { name: 'GIF / WebP / BMP', extensions: ['gif', 'webp', 'bmp'] },
  { name: 'TIFF / HEIC', extensions: ['tif', 'tiff', 'heic', 'heif'] },
  { name: '所有文件', extensions: ['*'] },
];

export const WEB_ACCEPT_LIST =
  'image/*,video/*,.jpg,.jpeg,.png,.gif,.webp,.bmp,.avif,.ico,.svg,.tif,.tiff,.heic,.heif,.cur,.mp4,.m4v,.mov,' +
  '.webm,.mkv,.avi,.wmv,.asf,.flv,.f4v,.mpeg,.mpg,.ts,.m2ts,.mts,.3gp,.ogv,.ogg,.rm,.rmvb,.vob,.mxf,.hevc,' +
  '.h265,.h264,.dat,.divx,.wtv';

const imageSet: ReadonlySet<string> = new Set(IMAGE_EXTENSIONS);
const videoSet: ReadonlySet<string> = new Set(VIDEO_EXTENSIONS);
const nativeSet: ReadonlySet<string> = new Set(NATIVE_DECODE_EXTENSIONS);

export function fileExtension(path: string): string {
  return path.slice(path.lastIndexOf('.') + 1).toLowerCase();
}

export function isImagePath(path: string): boolean {
  const ext = fileExtension(path);
  return ext !== '' && imageSet.has(ext);
}

/** Pictures whose format has no transparency, so every decoded pixel of theirs is opaque. */
export function isOpaqueImagePath(path: string): boolean {
  const ext = fileExtension(path);
  return ext === 'jpg' || ext === 'jpeg';
}

export function isVideoPath(path: string): boolean {
  const ext = fileExtension(path);
  return ext !== '' && videoSet.has(ext);
}

export function needsNativeDecode(path: string): boolean {
  return nativeSet.has(fileExtension(path));
}

export function isMediaPath(path: string): boolean {
  return isImagePath(path) || isVideoPath(path);
}

export function baseName(path: string): string {
  const p = path.replace(/\\/g, '/');
  return p.slice(p.lastIndexOf('/') + 1) || path;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

export function formatClock(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds < 0) return '--:--';
  const total = Math.floor(seconds);
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${h}:${pad2(m)}:${pad2(s)}` : `${m}:${pad2(s)}`;
}
