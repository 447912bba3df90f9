// The root of the page: it owns every piece of shared state and hosts the other components.
import type { JSX } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { DISPLAY_FAULT, ErrorBoundary } from './components/ErrorBoundary';
import { ImageEditor } from './components/ImageEditor';
import { ImageViewer } from './components/ImageViewer';
import { OverviewMap } from './components/OverviewMap';
import { SettingsPanel } from './components/SettingsPanel';
import { ThumbnailRail } from './components/ThumbnailRail';
import { UpdateBanner } from './components/UpdateBanner';
import { VideoPlayer, type VideoPlayerHandle } from './components/VideoPlayer';
import { useLatest, useStableCallback } from './hooks/useLatest';
import { useWindowKeyDown } from './hooks/useWindowKeyDown';
import * as Icons from './icons';
import { keyAction, type KeyCommand } from './keys';
import { baseName, formatClock, isMediaPath, isOpaqueImagePath, isVideoPath } from './media';
import { releasePreview } from './previewSrc';
import { printImage } from './print';
import { searchRelatedImages } from './search';
import { APP_VERSION, loadSettings, saveSettings, type UpdateState, type ViewerSettings } from './settings';
import {
  IS_DESKTOP,
  checkForUpdate,
  errorMessage,
  failureText,
  getStartupPath,
  installUpdate,
  isFullscreenMode,
  isPinned,
  listSiblingMedia,
  listenFileDrop,
  pickMediaFile,
  pickWebFiles,
  prepareVideoPlayback,
  resolveImageSrc,
  scanVideoCaution,
  setFullscreenMode,
  setPinned,
  setWindowTitle,
  watchFullscreen,
} from './shell';
import type { CautionScanResult, MediaItem, Point, Size } from './types';
import { zoomedScale } from './viewMath';

const UNSUPPORTED_FORMAT =
  '不支持的格式（图片：JPG/PNG/GIF/WebP/BMP/AVIF/ICO/SVG/TIFF/HEIC/CUR；视频：MP4/MKV/AVI/MOV/WebM/WMV/FLV 等）';
const DROP_UNSUPPORTED = '拖入的文件不是支持的图片或视频格式';
const DRAG_TITLE = '拖动窗口 · 双击最大化';
const NO_SEARCH_RESULTS = '暂无结果（API 接入后将在此展示相关图）';
const ORIGIN: Point = { x: 0, y: 0 };

/** Window calls whose failure changes nothing: the state keeps what was last read back. */
const quietly = (p: Promise<unknown>) => void p.catch(() => {});

export function App() {
  const [items, setItems] = useState<MediaItem[]>([]);
  const [index, setIndex] = useState(0);
  const [scale, setScale] = useState(1);
  const [fitMode, setFitMode] = useState(true);
  const [offset, setOffset] = useState<Point>(ORIGIN);
  const [rotation, setRotation] = useState(0);
  const [naturalSize, setNaturalSize] = useState<Size>({ width: 0, height: 0 });
  const [error, setError] = useState<string | null>(null);
  const [isFullscreen, setIsFullscreen] = useState(false);
  const [pinned, setPinnedState] = useState(false);
  const [loading, setLoading] = useState(false);
  // The related-image search and the update flow drive these.
  const [searchText, setSearchText] = useState('');
  const [searchBusy, setSearchBusy] = useState(false);
  const [searchHint, setSearchHint] = useState<string | null>(null);
  const [settings, setSettings] = useState<ViewerSettings>(loadSettings);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [editMode, setEditMode] = useState(false);
  const [viewportSize, setViewportSize] = useState<Size>({ width: 0, height: 0 });
  const [imageSrc, setImageSrc] = useState('');
  // The item `imageSrc` was resolved for: until the next one is resolved it is an earlier item's.
  const [imageItem, setImageItem] = useState<MediaItem | null>(null);
  // The item whose own picture has been drawn. Until then the rail's thumbnails wait: a folder
  // of large photographs would otherwise be fetched and decoded before the picture asked for.
  const [drawnItem, setDrawnItem] = useState<MediaItem | null>(null);
  const [videoUrl, setVideoUrl] = useState('');
  // The item the URL was prepared for: the first render after a move to another video still
  // holds the previous URL, and a player for it would fetch the previous video once more.
  const [videoPath, setVideoPath] = useState('');
  const [videoTranscode, setVideoTranscode] = useState(false);
  const [videoDuration, setVideoDuration] = useState(0);
  const [videoTime, setVideoTime] = useState(0);
  const [caution, setCaution] = useState<CautionScanResult | null>(null);
  const [updateState, setUpdateState] = useState<UpdateState>({ kind: 'idle' });
  const [updateDismissed, setUpdateDismissed] = useState(false);
  const [updateProgress, setUpdateProgress] = useState(0);
  const stageRef = useRef<HTMLDivElement>(null);
  const playerRef = useRef<VideoPlayerHandle>(null);
  const pendingUpdate = useRef<Extract<UpdateState, { kind: 'available' }> | null>(null);
  // Bumped whenever the current item changes; results of an older item are dropped.
  const itemRun = useRef(0);
  const viewerShown = useRef(false);

  const current: MediaItem | null = items[index] ?? null;
  const isVideo = current !== null && isVideoPath(current.path);

  const showError = (message: string) => {
    setError(message);
    setLoading(false);
  };

  const resetView = () => {
    setFitMode(true);
    setOffset(ORIGIN);
    setRotation(0);
    setError(null);
  };

  const afterNavigate = () => {
    setEditMode(false);
    if (settings.lockZoom) {
      setOffset(ORIGIN);
      setRotation(0);
      setError(null);
    } else {
      resetView();
    }
  };

  const openPath = async (path: string) => {
    if (!isMediaPath(path)) {
      showError(UNSUPPORTED_FORMAT);
      return;
    }
    setLoading(true);
    setError(null);
    setEditMode(false);
    try {
      const list = await listSiblingMedia(path);
      const wanted = path.toLowerCase();
      setItems(list);
      setIndex(Math.max(0, list.findIndex((item) => item.path.toLowerCase() === wanted)));
      resetView();
    } catch (reason) {
      showError(failureText(reason, '打开文件失败'));
      setItems([]);
      setIndex(0);
    } finally {
      setLoading(false);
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
      setEditMode(false);
      setError(null);
      resetView();
    } catch (reason) {
      showError(failureText(reason, '打开文件对话框失败'));
    }
  };

  const navigate = (step: number) => {
    const n = items.length;
    if (n === 0) return;
    setIndex((i) => (i + step + n) % n);
    afterNavigate();
  };

  const zoomBy = (factor: number) => {
    setFitMode(false);
    setScale((s) => zoomedScale(s, factor));
  };
  const fitToWindow = () => {
    setFitMode(true);
    setOffset(ORIGIN);
  };
  const actualSize = () => {
    setFitMode(false);
    setScale(1);
    setOffset(ORIGIN);
  };
  const rotateBy = (turns = 1) => setRotation((r) => (r + turns * 90 + 360) % 360);

  const toggleFullscreen = () =>
    quietly(
      (async () => {
        const on = await isFullscreenMode();
        setIsFullscreen(await setFullscreenMode(!on));
      })(),
    );
  const exitFullscreen = () =>
    quietly(
      (async () => {
        if (await isFullscreenMode()) await setFullscreenMode(false);
        setIsFullscreen(false);
      })(),
    );
  const togglePin = () => {
    if (!IS_DESKTOP) {
      setPinnedState((p) => !p);
      return;
    }
    quietly(
      (async () => {
        const on = await isPinned();
        setPinnedState(await setPinned(!on));
      })(),
    );
  };

  const printCurrent = () => {
    if (imageSrc !== '' && current) printImage(imageSrc, baseName(current.path));
  };

  const updateSettings = (next: ViewerSettings) => {
    setSettings(next);
    saveSettings(next);
  };

  const runUpdateCheck = async (manual: boolean): Promise<UpdateState> => {
    if (manual) setUpdateState({ kind: 'checking' });
    const result = await checkForUpdate();
    // The silent check leaves no trace of a failure.
    if (!manual && result.kind === 'error') {
      setUpdateState({ kind: 'idle' });
      return result;
    }
    setUpdateState(result);
    if (result.kind === 'available') {
      pendingUpdate.current = result;
      setUpdateDismissed(false);
    } else {
      pendingUpdate.current = null;
    }
    return result;
  };

  const startUpdate = async () => {
    const pending = pendingUpdate.current;
    if (!pending) return;
    const { version } = pending;
    setUpdateState({ kind: 'downloading', version, progress: 0 });
    setUpdateProgress(0);
    try {
      await installUpdate(pending.update, (progress) => {
        setUpdateProgress(progress);
        setUpdateState({ kind: 'downloading', version, progress });
      });
    } catch (reason) {
      setUpdateState({ kind: 'error', message: errorMessage(reason, '更新失败') });
    }
  };

  const runSearch = async () => {
    const query = searchText.trim();
    if (query === '' || searchBusy) return;
    setSearchBusy(true);
    setSearchHint(null);
    try {
      await searchRelatedImages(query);
      // The placeholder search finds nothing.
      setSearchHint(NO_SEARCH_RESULTS);
    } finally {
      setSearchBusy(false);
    }
  };

  const requestTranscode = async () => {
    if (!current) return;
    const run = itemRun.current;
    try {
      const info = await prepareVideoPlayback(current.path, true);
      if (run !== itemRun.current) return;
      setVideoPath(current.path);
      setVideoUrl(info.url);
      setVideoTranscode(true);
      if (info.duration > 0) setVideoDuration(info.duration);
      setError(null);
    } catch (reason) {
      if (run === itemRun.current) showError(failureText(reason, '无法转码播放该视频'));
    }
  };

  const runKey = (command: KeyCommand) => {
    const player = playerRef.current;
    switch (command.run) {
      case 'togglePause': return player?.togglePause();
      case 'seekBy': return player?.seekBy(command.arg);
      case 'seekTo': return player?.seekTo(command.arg);
      case 'toggleMirror': return player?.toggleMirror();
      case 'navigate': return navigate(command.arg);
      case 'zoomBy': return zoomBy(command.arg);
      case 'rotateBy': return rotateBy(command.arg);
      case 'fitToWindow': return fitToWindow();
      case 'actualSize': return actualSize();
      case 'toggleFullscreen': return toggleFullscreen();
      case 'togglePin': return togglePin();
      case 'printCurrent': return printCurrent();
      case 'toggleSettings': return setSettingsOpen((open) => !open);
      case 'openFileDialog': return void openFileDialog();
      case 'closeSettings': return setSettingsOpen(false);
      case 'exitFullscreen': return exitFullscreen();
    }
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const command = keyAction(e, { isVideo, editMode, settingsOpen, videoDuration });
    if (!command) return;
    e.preventDefault();
    runKey(command);
  };

  // Callbacks of the memoised rail and player keep their identity, so a time report, which
  // renders the page to show the time, does not render them again.
  const selectFromRail = useStableCallback((i: number) => {
    setIndex(i);
    afterNavigate();
  });
  const dismissCaution = useStableCallback(() => setCaution(null));
  const playerError = useStableCallback(showError);
  const mediaLoaded = useStableCallback(() => setLoading(false));
  const fullscreenFromPlayer = useStableCallback(toggleFullscreen);
  const needTranscode = useStableCallback(() => void requestTranscode());

  // Listeners installed once reach the operations of the latest render.
  const latest = useLatest({ openPath, showError, runUpdateCheck });

  useEffect(() => {
    let alive = true;
    const timer = IS_DESKTOP ? setTimeout(() => void latest.current.runUpdateCheck(false), 2500) : undefined;
    const stopWatching = watchFullscreen(setIsFullscreen);
    if (IS_DESKTOP) setPinned(false).then(setPinnedState, () => {});
    let stopDrops = () => {};
    void (async () => {
      const path = await getStartupPath();
      if (path !== null && alive) await latest.current.openPath(path);
      // Drops are handled only once the startup file has been dealt with.
      if (alive) {
        stopDrops = listenFileDrop(
          (dropped) => void latest.current.openPath(dropped),
          () => latest.current.showError(DROP_UNSUPPORTED),
        );
      }
    })();
    return () => {
      alive = false;
      clearTimeout(timer);
      stopWatching();
      stopDrops();
    };
  }, []);
  useWindowKeyDown(onKeyDown);

  // The item rule.
  useEffect(() => {
    const run = ++itemRun.current;
    const live = () => run === itemRun.current;
    const item = items[index];
    const clearMedia = () => {
      setImageSrc('');
      setImageItem(null);
      setVideoUrl('');
      setVideoTranscode(false);
      setVideoDuration(0);
      setVideoTime(0);
      setCaution(null);
    };
    if (!item) {
      clearMedia();
      return;
    }
    if (isVideoPath(item.path)) {
      clearMedia();
      setLoading(true);
      const preparing = IS_DESKTOP
        ? prepareVideoPlayback(item.path, false)
        : Promise.resolve({ url: item.src, transcode: false, duration: 0 });
      preparing.then(
        (info) => {
          if (!live()) return;
          setVideoPath(item.path);
          setVideoUrl(info.url);
          setVideoTranscode(info.transcode);
          if (info.duration > 0) setVideoDuration(info.duration);
          setError(null);
        },
        (reason) => {
          if (!live()) return;
          setVideoUrl('');
          showError(failureText(reason, '无法准备视频播放'));
        },
      );
      if (IS_DESKTOP) {
        void scanVideoCaution(item.path).then((found) => {
          if (live() && (found.urls.length > 0 || found.fromDownloader)) setCaution(found);
        });
      }
      return;
    }
    setVideoUrl('');
    setVideoTranscode(false);
    setVideoDuration(0);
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
        showError(failureText(reason, '图片解码失败'));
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

  const editing = editMode && current !== null && imageSrc !== '';

  // The viewer area's size, re-attached whenever that area may have been created anew.
  useLayoutEffect(() => {
    const el = stageRef.current;
    if (!el) return;
    const measure = () =>
      setViewportSize((prev) =>
        prev.width === el.clientWidth && prev.height === el.clientHeight
          ? prev
          : { width: el.clientWidth, height: el.clientHeight },
      );
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [items, index, settings.showThumbnails, editing]);

  const media = !editMode && current !== null && error === null;
  // Only the current item's own picture may report an error or the end of loading.
  const ownSource = current !== null && imageItem === current;
  // A viewer on screen keeps the previous picture until the next one is resolved; a viewer shown
  // anew (after an error, a video or the editor) waits for the current item's own picture.
  const showViewer = media && !isVideo && imageSrc !== '' && (ownSource || viewerShown.current);
  viewerShown.current = showViewer;
  const showPlayer = media && isVideo && videoUrl !== '' && videoPath === current.path;
  const hasItem = current !== null;
  const pictureTools = hasItem && !isVideo;
  const available = updateState.kind === 'available' ? updateState : null;

  // The shell's script owns the marked areas: the first press of a click sequence moves the window,
  // the second toggles maximised, so a double click toggles exactly once.
  const dragArea = { title: DRAG_TITLE, 'data-tolvia-drag-region': '' };

  let appClass = 'app';
  if (isFullscreen) appClass += ' fullscreen';
  if (editMode) appClass += ' edit-mode';

  return (
    <div class={appClass}>
      <header class="toolbar">
        <div class="brand" {...dragArea}>
          Tolvia
        </div>
        <div class="toolbar-actions">
          <IconButton title="打开（Ctrl+O）" label="打开" onClick={() => void openFileDialog()}>
            <Icons.OpenIcon />
          </IconButton>
          <IconButton
            title="打印（Ctrl+P）"
            label="打印"
            disabled={imageSrc === '' || editMode || isVideo}
            onClick={printCurrent}
          >
            <Icons.PrintIcon />
          </IconButton>
          <IconButton
            title="编辑图片"
            label="编辑"
            active={editMode}
            pressed={editMode}
            disabled={imageSrc === '' || error !== null || isVideo}
            onClick={() => setEditMode(true)}
          >
            <Icons.EditIcon />
          </IconButton>
          <IconButton
            title={available ? `设置（,）· 有新版本 v${available.version}` : '设置（,）'}
            label={available ? '设置，有可用更新' : '设置'}
            active={settingsOpen}
            extraClass={available ? 'has-badge' : undefined}
            expanded={settingsOpen}
            onClick={() => setSettingsOpen((open) => !open)}
          >
            <Icons.SettingsIcon />
            {available && <span class="icon-btn-badge" aria-hidden="true" />}
          </IconButton>
        </div>
        <div class="toolbar-drag" {...dragArea} />
        <form
          class="toolbar-search"
          role="search"
          onSubmit={(e) => {
            e.preventDefault();
            void runSearch();
          }}
        >
          <Icons.SearchIcon size={16} class="toolbar-search-icon" />
          <input
            class="toolbar-search-input"
            type="search"
            placeholder="搜索相关图…"
            aria-label="搜索相关图"
            value={searchText}
            disabled={searchBusy}
            onInput={(e) => {
              setSearchText(e.currentTarget.value);
              setSearchHint(null);
            }}
          />
          <button type="submit" class="toolbar-search-btn" disabled={searchBusy || searchText.trim() === ''}>
            {searchBusy ? '…' : '搜索'}
          </button>
        </form>
      </header>

      <SettingsPanel
        open={settingsOpen}
        settings={settings}
        onChange={updateSettings}
        onClose={() => setSettingsOpen(false)}
        appVersion={APP_VERSION}
        updateChecking={updateState.kind === 'checking'}
        updateMessage={updateMessageOf(updateState)}
        onCheckUpdate={() => void runUpdateCheck(true)}
      />
      {available && !updateDismissed && (
        <UpdateBanner version={available.version} onUpdate={() => void startUpdate()} onDismiss={() => setUpdateDismissed(true)} />
      )}
      {updateState.kind === 'downloading' && (
        <UpdateBanner version={updateState.version} busy progress={updateProgress} onUpdate={() => {}} onDismiss={() => {}} />
      )}
      {searchHint !== null && <div class="search-hint">{searchHint}</div>}

      <ErrorBoundary
        resetKeys={[items, index, editing, imageSrc, videoUrl]}
        fallback={
          <main class="stage">
            <div class="stage-main">
              <ErrorScreen message={DISPLAY_FAULT} onReselect={() => void openFileDialog()} />
            </div>
          </main>
        }
      >
        {editing ? (
          <main class="stage stage-edit">
            <ImageEditor src={imageSrc} path={current.path} onExit={() => setEditMode(false)} />
          </main>
        ) : (
          <main class="stage">
            <div class="stage-main" ref={stageRef}>
              {!hasItem && error === null && <EmptyScreen onOpen={() => void openFileDialog()} />}
              {error !== null && <ErrorScreen message={error} onReselect={() => void openFileDialog()} />}
              {showPlayer && current && (
                <VideoPlayer
                  key={current.path}
                  handleRef={playerRef}
                  src={videoUrl}
                  transcode={videoTranscode}
                  durationHint={videoDuration}
                  caution={caution}
                  onDismissCaution={dismissCaution}
                  onNaturalSize={setNaturalSize}
                  onDuration={setVideoDuration}
                  onTime={setVideoTime}
                  onError={playerError}
                  onLoad={mediaLoaded}
                  onToggleFullscreen={fullscreenFromPlayer}
                  onNeedTranscode={needTranscode}
                />
              )}
              {showViewer && (
                <ImageViewer
                  src={imageSrc}
                  scale={scale}
                  offset={offset}
                  rotation={rotation}
                  fitMode={fitMode}
                  crispDisplay={settings.crispDisplay}
                  onScaleChange={(s) => {
                    setFitMode(false);
                    setScale(s);
                  }}
                  onFitScale={setScale}
                  onOffsetChange={setOffset}
                  onNaturalSize={setNaturalSize}
                  onError={(message) => {
                    if (ownSource) showError(message);
                  }}
                  onLoad={() => {
                    if (!ownSource) return;
                    setLoading(false);
                    // A frame later the picture is on screen.
                    const item = current;
                    requestAnimationFrame(() => requestAnimationFrame(() => setDrawnItem(item)));
                  }}
                  opaque={imageItem !== null && isOpaqueImagePath(imageItem.path)}
                />
              )}
              {showViewer && settings.showOverview && (
                <OverviewMap
                  src={imageSrc}
                  naturalWidth={naturalSize.width}
                  naturalHeight={naturalSize.height}
                  scale={scale}
                  offset={offset}
                  rotation={rotation}
                  viewportWidth={viewportSize.width}
                  viewportHeight={viewportSize.height}
                  onOffsetChange={(o) => {
                    setFitMode(false);
                    setOffset(o);
                  }}
                />
              )}
              {loading && hasItem && (
                <div class="loading">{isVideo && videoTranscode ? '正在转码播放…' : '加载中…'}</div>
              )}
            </div>
            {settings.showThumbnails && !editMode && (
              <ThumbnailRail
                images={items}
                activeIndex={index}
                holdImages={pictureTools && error === null && drawnItem !== current}
                onSelect={selectFromRail}
              />
            )}
          </main>
        )}
      </ErrorBoundary>

      {!editMode && (
        <footer class="statusbar">
          <div class="statusbar-left">
            <span class="status-file" title={current?.path ?? ''}>
              {current ? baseName(current.path) : '准备就绪'}
            </span>
            <span class="status-meta">{current ? `${index + 1} / ${items.length}` : '未打开文件'}</span>
            <span class="status-meta">{isVideo ? '视频' : `${Math.round(scale * 100)}%`}</span>
            <span class="status-meta">
              {naturalSize.width > 0 ? `${naturalSize.width} × ${naturalSize.height}` : '--'}
            </span>
            <span class="status-meta">
              {isVideo ? `${formatClock(videoTime)} / ${formatClock(videoDuration)}` : `${rotation}°`}
            </span>
          </div>
          <div class="statusbar-actions" role="toolbar" aria-label="查看操作">
            <IconButton title="放大（+）" label="放大" disabled={!pictureTools} onClick={() => zoomBy(1.1)}>
              <Icons.ZoomInIcon />
            </IconButton>
            <IconButton title="缩小（-）" label="缩小" disabled={!pictureTools} onClick={() => zoomBy(0.9)}>
              <Icons.ZoomOutIcon />
            </IconButton>
            <IconButton
              title="适应窗口：超出则缩小，否则原尺寸（0）"
              label="适应窗口"
              disabled={!pictureTools}
              onClick={fitToWindow}
            >
              <Icons.FitIcon />
            </IconButton>
            <IconButton title="实际尺寸（1）" label="实际尺寸" disabled={!pictureTools} onClick={actualSize}>
              <Icons.ActualSizeIcon />
            </IconButton>
            <span class="toolbar-sep" />
            <IconButton
              title="上一张 / 上一个视频（视频播放时 Shift+←）"
              label="上一张"
              disabled={items.length < 2}
              onClick={() => navigate(-1)}
            >
              <Icons.PrevIcon />
            </IconButton>
            <IconButton
              title="下一张 / 下一个视频（视频播放时 Shift+→）"
              label="下一张"
              disabled={items.length < 2}
              onClick={() => navigate(1)}
            >
              <Icons.NextIcon />
            </IconButton>
            <span class="toolbar-sep" />
            <IconButton title="向右旋转（R）" label="向右旋转" disabled={!pictureTools} onClick={() => rotateBy(1)}>
              <Icons.RotateRightIcon />
            </IconButton>
            <IconButton
              title="向左旋转（Shift+R）"
              label="向左旋转"
              disabled={!pictureTools}
              onClick={() => rotateBy(-1)}
            >
              <Icons.RotateLeftIcon />
            </IconButton>
            <span class="toolbar-sep" />
            <IconButton
              title={isFullscreen ? '退出全屏（F / Esc）' : '全屏（F）'}
              label={isFullscreen ? '退出全屏' : '全屏'}
              onClick={toggleFullscreen}
            >
              {isFullscreen ? <Icons.LeaveFullscreenIcon /> : <Icons.EnterFullscreenIcon />}
            </IconButton>
            <IconButton
              title={IS_DESKTOP ? (pinned ? '取消置顶（T）' : '窗口置顶（T）') : '网页预览中仅作界面演示'}
              label={pinned ? '取消置顶' : '置顶'}
              active={pinned}
              pressed={pinned}
              onClick={togglePin}
            >
              <Icons.PinIcon />
            </IconButton>
          </div>
        </footer>
      )}
    </div>
  );
}

/** What the settings panel says under its update row. */
function updateMessageOf(state: UpdateState): string | undefined {
  switch (state.kind) {
    case 'upToDate': return '已是最新版本';
    case 'available': return `发现新版本 v${state.version}`;
    case 'error': return state.message;
    case 'downloading': return `下载中 ${Math.round(state.progress * 100)}%`;
    default: return undefined;
  }
}

interface IconButtonProps {
  title: string;
  label: string;
  onClick: () => void;
  disabled?: boolean;
  active?: boolean;
  pressed?: boolean;
  expanded?: boolean;
  extraClass?: string;
  children: JSX.Element | (JSX.Element | false | null)[];
}

function IconButton({ title, label, onClick, disabled, active, pressed, expanded, extraClass, children }: IconButtonProps) {
  let cls = 'icon-btn';
  if (active) cls += ' active';
  if (extraClass) cls += ` ${extraClass}`;
  return (
    <button
      type="button"
      class={cls}
      title={title}
      aria-label={label}
      aria-pressed={pressed}
      aria-expanded={expanded}
      disabled={disabled}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

function ErrorScreen({ message, onReselect }: { message: string; onReselect: () => void }) {
  return (
    <div class="error-state">
      <p>{message}</p>
      <button type="button" onClick={onReselect}>
        重新选择
      </button>
    </div>
  );
}

function EmptyScreen({ onOpen }: { onOpen: () => void }) {
  return (
    <div class="empty-state">
      <h1>Tolvia</h1>
      <p>无广告、轻量本地看图与视频</p>
      {!IS_DESKTOP && <p class="preview-badge">网页预览模式 · 可调界面与缩放交互</p>}
      <button type="button" class="primary" onClick={onOpen}>
        打开文件
      </button>
      <p class="hint">
        {IS_DESKTOP ? '也可将图片或视频拖到窗口，或通过「打开方式」启动' : '网页预览请选择图片或视频；可在设置中开启右侧缩略图'}
      </p>
      <p class="shortcuts">快捷键：空格 播放/暂停 · ← → 快退/快进 · H 镜像 · F 全屏 · 双击顶栏最大化</p>
    </div>
  );
}
