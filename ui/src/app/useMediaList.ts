// The list being browsed and its current item: opening files (start-up path, dialog, drop),
// moving through the list, the current picture's source (the item rule) and the window title.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useLatest } from '../hooks/useLatest';
import { baseName, isMediaPath, isOpaqueImagePath, isVideoPath } from '../media';
import { releasePreview } from '../previewSrc';
import {
  IS_DESKTOP,
  failureText,
  listSiblingMedia,
  listenFileDrop,
  pickMediaFile,
  pickWebFiles,
  resolveImageSrc,
  setWindowTitle,
} from '../shell';
import type { MediaItem } from '../types';
import { requestStartup, type StartupRequest } from './startupRequest';
import type { Status } from './useStatus';
import { quietly } from './useWindowState';

const UNSUPPORTED_FORMAT =
  '不支持的格式（图片：JPG/PNG/GIF/WebP/BMP/AVIF/ICO/SVG/TIFF/HEIC/CUR；视频：MP4/MKV/AVI/MOV/WebM/WMV/FLV 等）';
const DROP_UNSUPPORTED = '拖入的文件不是支持的图片或视频格式';

export interface MediaListHost {
  status: Status;
  /** The editor gives way to a file being opened. */
  leaveEdit(): void;
  /** A new list is in place: a fresh view, no error. */
  resetView(): void;
  /** Another item of the same list is current. */
  afterNavigate(): void;
  /**
   * The item rule's parts beyond the picture: called whenever the current item changes, with
   * whether that item is still the current one when an answer for it comes.
   */
  followItem(item: MediaItem | null, live: () => boolean): void;
  /** The start-up path and listing, when they were asked for before the first render. */
  startup?: Promise<StartupRequest>;
}

export function useMediaList(host: MediaListHost) {
  const { status } = host;
  const [items, setItems] = useState<MediaItem[]>([]);
  const [index, setIndex] = useState(0);
  const [imageSrc, setImageSrc] = useState('');
  // The item `imageSrc` was resolved for: until the next one is resolved it is an earlier item's.
  const [imageItem, setImageItem] = useState<MediaItem | null>(null);
  // The item whose own picture has been drawn. Until then the rail's thumbnails wait: a folder
  // of large photographs would otherwise be fetched and decoded before the picture asked for.
  const [drawnItem, setDrawnItem] = useState<MediaItem | null>(null);
  // Bumped whenever the current item changes; results of an older item are dropped.
  const itemRun = useRef(0);
  // Until the start-up file has been dealt with, the stage stays blank: the start screen is for
  // a start without one, and leaving it out keeps the first frame, which comes before the
  // start-up file's picture can be asked for, quick to draw.
  const [starting, setStarting] = useState(true);

  const current: MediaItem | null = items[index] ?? null;

  const openPath = async (path: string, listing?: Promise<MediaItem[]>) => {
    if (!isMediaPath(path)) {
      status.showError(UNSUPPORTED_FORMAT);
      return;
    }
    status.setLoading(true);
    status.clearError();
    host.leaveEdit();
    try {
      const list = await (listing ?? listSiblingMedia(path));
      const wanted = path.toLowerCase();
      setItems(list);
      setIndex(Math.max(0, list.findIndex((item) => item.path.toLowerCase() === wanted)));
      host.resetView();
    } catch (reason) {
      status.showError(failureText(reason, '打开文件失败'));
      setItems([]);
      setIndex(0);
    } finally {
      status.setLoading(false);
    }
  };

  const openFileDialog = async () => {
    try {
      if (IS_DESKTOP) {
        const path = await pickMediaFile();
        if (path) await openPath(path);
        return;
      }
      const list = await pickWebFiles();
      if (!list || list.length === 0) return;
      setItems(list);
      setIndex(0);
      host.leaveEdit();
      status.clearError();
      host.resetView();
    } catch (reason) {
      status.showError(failureText(reason, '打开文件对话框失败'));
    }
  };

  const navigate = (step: number) => {
    const n = items.length;
    if (n === 0) return;
    setIndex((i) => (i + step + n) % n);
    host.afterNavigate();
  };

  const select = (i: number) => {
    setIndex(i);
    host.afterNavigate();
  };

  // Only the current item's own picture may report an error or the end of loading.
  const ownSource = current !== null && imageItem === current;

  /** The viewer's picture loaded: the loading ends, and a frame later it is on screen. */
  const pictureLoaded = () => {
    if (!ownSource) return;
    status.setLoading(false);
    const item = current;
    requestAnimationFrame(() => requestAnimationFrame(() => setDrawnItem(item)));
  };
  const pictureFailed = (message: string) => {
    if (ownSource) status.showError(message);
  };

  // The start-up file first; drops are handled only once it has been dealt with.
  const latest = useLatest({ openPath, showError: status.showError });
  const startup = useRef(host.startup);
  useEffect(() => {
    let alive = true;
    let stopDrops = () => {};
    void (async () => {
      const { path, listing } = await (startup.current ?? requestStartup());
      if (path !== null && alive) await latest.current.openPath(path, listing ?? undefined);
      if (alive) {
        setStarting(false);
        stopDrops = listenFileDrop(
          (dropped) => void latest.current.openPath(dropped),
          () => latest.current.showError(DROP_UNSUPPORTED),
        );
      }
    })();
    return () => {
      alive = false;
      stopDrops();
    };
  }, []);

  // The item rule.
  useEffect(() => {
    const run = ++itemRun.current;
    const live = () => run === itemRun.current;
    const item = items[index] ?? null;
    host.followItem(item, live);
    if (!item || isVideoPath(item.path)) {
      setImageSrc('');
      setImageItem(null);
      return;
    }
    resolveImageSrc(item.path, item.src || undefined).then(
      (src) => {
        if (!live()) return releasePreview(src);
        setImageSrc(src);
        setImageItem(item);
      },
      (reason) => {
        if (!live()) return;
        setImageSrc('');
        setImageItem(null);
        status.showError(failureText(reason, '图片解码失败'));
      },
    );
  }, [items, index]);

  // A preview's object URL lives as long as it is the current source.
  useEffect(() => () => releasePreview(imageSrc), [imageSrc]);

  // The title rule.
  useEffect(() => {
    const title = current ? `Tolvia - ${baseName(current.path)}` : IS_DESKTOP ? 'Tolvia' : 'Tolvia（网页预览）';
    quietly(setWindowTitle(title));
  }, [items, index]);

  return {
    items,
    index,
    current,
    isVideo: current !== null && isVideoPath(current.path),
    imageSrc,
    ownSource,
    /** The shown picture's format has no transparency (JPEG). */
    opaque: imageItem !== null && isOpaqueImagePath(imageItem.path),
    /** The current item's own picture is on screen. */
    currentDrawn: drawnItem === current,
    /** The start-up file is still being looked for or opened. */
    starting,
    openPath,
    openFileDialog,
    navigate,
    select,
    pictureLoaded,
    pictureFailed,
  };
}
