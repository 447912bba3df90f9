// The page's road into the desktop shell, each call with its web-preview fallback.
import type { DragDropEvent, TolviaShell, UpdateInfo } from './desktop-api';
import { MEDIA_OPEN_FILTERS, WEB_ACCEPT_LIST, isMediaPath, isVideoPath, needsNativeDecode } from './media';
import { displayablePreview } from './previewSrc';
import type { UpdateState } from './settings';
import type { CautionScanResult, MediaItem, PlaybackInfo } from './types';

/** Read once: the shell's marker does not come or go while the page lives. */
export const IS_DESKTOP = window.__TOLVIA_DESKTOP__ === true;

const shell = (): TolviaShell => window.__TOLVIA__!;

/** The message to show for a rejection: its text when it is one, else the operation's own. */
export function failureText(reason: unknown, fallback: string): string {
  return typeof reason === 'string' ? reason : fallback;
}

/** The message of a failure that is an error object, else the operation's own text. */
export function errorMessage(reason: unknown, fallback: string): string {
  return reason instanceof Error ? reason.message : fallback;
}

/** A desktop listing entry: pictures the webview shows itself load from their local-file URL. */
export function desktopItem(path: string): MediaItem {
  return { path, src: isVideoPath(path) || needsNativeDecode(path) ? '' : shell().convertFileSrc(path) };
}

export async function resolveImageSrc(path: string, src?: string): Promise<string> {
  if (!needsNativeDecode(path)) {
    if (src) return src;
    return IS_DESKTOP ? shell().convertFileSrc(path) : path;
  }
  if (!IS_DESKTOP) {
    if (src && (src.startsWith('blob:') || src.startsWith('data:'))) return src;
    throw new Error('网页预览暂无法解码此格式，请使用桌面版');
  }
  const api = shell();
  // Without the text in between when the shell can hand the bytes over; best of all kept at an
  // address of the shell's that the picture loads directly and may read again.
  const args = { path };
  const reply = api.invokeHeld
    ? await api.invokeHeld<string>('decode_image_preview', args)
    : api.invokeBlob
      ? await api.invokeBlob<string>('decode_image_preview', args)
      : await api.invoke<string>('decode_image_preview', args);
  return displayablePreview(reply);
}

export async function getStartupPath(): Promise<string | null> {
  if (!IS_DESKTOP) return null;
  try {
    const path = await shell().invoke<string | null>('get_startup_path');
    return typeof path === 'string' && path !== '' ? path : null;
  } catch {
    return null;
  }
}

export async function listSiblingMedia(path: string): Promise<MediaItem[]> {
  const paths = await shell().invoke<string[]>('list_sibling_media', { path });
  return paths.map(desktopItem);
}

export async function prepareVideoPlayback(path: string, forceTranscode = false): Promise<PlaybackInfo> {
  if (!IS_DESKTOP) return { url: path, transcode: false, duration: 0 };
  return shell().invoke<PlaybackInfo>('prepare_video_playback', { path, forceTranscode });
}

export async function scanVideoCaution(path: string): Promise<CautionScanResult> {
  const nothing: CautionScanResult = { urls: [], fromDownloader: false };
  if (!IS_DESKTOP) return nothing;
  try {
    const r = await shell().invoke<CautionScanResult>('scan_video_caution', { path });
    return { urls: Array.isArray(r?.urls) ? r.urls : [], fromDownloader: r?.fromDownloader === true };
  } catch {
    return nothing;
  }
}

export async function pickMediaFile(): Promise<string | null> {
  if (!IS_DESKTOP) return null;
  const chosen = await shell().dialog.open({
    title: '打开图片或视频',
    multiple: false,
    directory: false,
    filters: MEDIA_OPEN_FILTERS,
  });
  return typeof chosen === 'string' ? chosen : null;
}

export async function saveBytesAs(name: string, bytes: Uint8Array, extensions: string[]): Promise<boolean> {
  if (IS_DESKTOP) {
    const target = await shell().dialog.save({ defaultPath: name, filters: [{ name: 'Image', extensions }] });
    if (typeof target !== 'string') return false;
    await shell().fs.writeFile(target, bytes);
    return true;
  }
  const url = URL.createObjectURL(new Blob([bytes as BlobPart]));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
  return true;
}

export async function setPinned(on: boolean): Promise<boolean> {
  if (!IS_DESKTOP) return on;
  await shell().window.setAlwaysOnTop(on);
  return shell().window.isAlwaysOnTop();
}

export async function isPinned(): Promise<boolean> {
  return IS_DESKTOP ? shell().window.isAlwaysOnTop() : false;
}

export async function setWindowTitle(text: string): Promise<void> {
  if (IS_DESKTOP) return shell().window.setTitle(text);
  document.title = text;
}

export async function setFullscreenMode(on: boolean): Promise<boolean> {
  if (IS_DESKTOP) {
    await shell().window.setFullscreen(on);
    return shell().window.isFullscreen();
  }
  if (on && !document.fullscreenElement) await document.documentElement.requestFullscreen();
  else if (!on && document.fullscreenElement) await document.exitFullscreen();
  return document.fullscreenElement != null;
}

export async function isFullscreenMode(): Promise<boolean> {
  return IS_DESKTOP ? shell().window.isFullscreen() : document.fullscreenElement != null;
}

/** Runs an unsubscribe that the shell hands over later, even when stopped before it arrives. */
function subscription(pending: Promise<() => void>): () => void {
  let stopped = false;
  let stop: (() => void) | null = null;
  pending.then(
    (fn) => (stopped ? fn() : (stop = fn)),
    () => {},
  );
  return () => {
    stopped = true;
    stop?.();
  };
}

export function watchFullscreen(callback: (on: boolean) => void): () => void {
  if (!IS_DESKTOP) {
    const onChange = () => callback(document.fullscreenElement != null);
    document.addEventListener('fullscreenchange', onChange);
    return () => document.removeEventListener('fullscreenchange', onChange);
  }
  let live = true;
  const read = () => {
    shell()
      .window.isFullscreen()
      .then((on) => live && callback(on), () => {});
  };
  read();
  const unlisten = subscription(shell().listen('resize', read));
  window.addEventListener('focus', read);
  return () => {
    live = false;
    unlisten();
    window.removeEventListener('focus', read);
  };
}

export function listenFileDrop(onFile: (path: string) => void, onUnsupported: () => void): () => void {
  if (!IS_DESKTOP) return () => {};
  return subscription(
    shell().listen('drag-drop', (e: DragDropEvent) => {
      if (e.type !== 'drop' || e.paths.length === 0) return;
      const media = e.paths.find(isMediaPath);
      if (media !== undefined) onFile(media);
      else onUnsupported();
    }),
  );
}

const collator = new Intl.Collator(undefined, { sensitivity: 'base' });

export function filesToItems(files: Iterable<File>): MediaItem[] {
  return [...files]
    .filter((f) => isMediaPath(f.name))
    .sort((a, b) => collator.compare(a.name, b.name))
    .map((f) => ({ path: f.webkitRelativePath || f.name, src: URL.createObjectURL(f) }));
}

export function pickWebFiles(): Promise<MediaItem[] | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.multiple = true;
    input.accept = WEB_ACCEPT_LIST;
    input.style.display = 'none';
    const done = (items: MediaItem[] | null) => {
      input.remove();
      resolve(items && items.length > 0 ? items : null);
    };
    input.addEventListener('change', () => done(filesToItems(input.files ?? [])));
    input.addEventListener('cancel', () => done(null));
    document.body.append(input);
    input.click();
  });
}

/** Never rejects: a failed check is a result of its own. */
export async function checkForUpdate(): Promise<UpdateState> {
  if (!IS_DESKTOP) return { kind: 'error', message: '网页预览模式不支持更新，请使用桌面版' };
  try {
    const update = await shell().updater.check();
    return update ? { kind: 'available', version: update.version, update } : { kind: 'upToDate' };
  } catch (reason) {
    return { kind: 'error', message: errorMessage(reason, '检查更新失败，请稍后重试') };
  }
}

/**
 * Downloads and installs the release, reporting progress from 0 to 1, then asks for the restart.
 * Without a content length the progress stays at 0 until the download has finished.
 */
export async function installUpdate(update: UpdateInfo, onProgress: (progress: number) => void): Promise<void> {
  let received = 0;
  let total = 0;
  await shell().updater.downloadAndInstall(update.rid, (e) => {
    if (e.event === 'Started') {
      total = Number(e.data?.contentLength) || 0;
      received = 0;
      onProgress(0);
    } else if (e.event === 'Progress') {
      received += Number(e.data?.chunkLength) || 0;
      if (total > 0) onProgress(Math.min(1, received / total));
    } else if (e.event === 'Finished') {
      onProgress(1);
    }
  });
  // The shell ends the program once the installer runs, so this is only reached where it does not.
  await shell().process.relaunch();
}

/**
 * The desktop sends a link that leaves the window to the desktop's browser itself, as the panel
 * that holds it keeps its clicks from the shell's own link handling; the web preview lets the
 * link open its tab.
 */
export function openLinkOutside(event: Event, url: string): void {
  if (!IS_DESKTOP) return;
  event.preventDefault();
  shell().opener.openUrl(url).catch(() => {});
}
