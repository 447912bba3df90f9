// The root of the page: it owns every piece of shared state, each concern in a hook of its own,
// and hosts the other components.
import { useRef, useState } from 'preact/hooks';
import { useCautionScan } from './app/useCautionScan';
import { useMediaList } from './app/useMediaList';
import { useSearch } from './app/useSearch';
import { useStatus } from './app/useStatus';
import { useUpdateFlow } from './app/useUpdateFlow';
import { useVideoPreparation } from './app/useVideoPreparation';
import { useElementSize, useView } from './app/useView';
import { useWindowState } from './app/useWindowState';
import { DISPLAY_FAULT, ErrorBoundary } from './components/ErrorBoundary';
import { IconButton } from './components/IconButton';
import { ImageEditor } from './components/ImageEditor';
import { ImageViewer } from './components/ImageViewer';
import { OverviewMap } from './components/OverviewMap';
import { SettingsPanel } from './components/SettingsPanel';
import { EmptyScreen, ErrorScreen } from './components/StageScreens';
import { ThumbnailRail } from './components/ThumbnailRail';
import { UpdateBanner } from './components/UpdateBanner';
import { VideoPlayer, type VideoPlayerHandle } from './components/VideoPlayer';
import { useStableCallback } from './hooks/useLatest';
import { useWindowKeyDown } from './hooks/useWindowKeyDown';
import * as Icons from './icons';
import { keyAction, type KeyCommand } from './keys';
import { baseName, formatClock } from './media';
import { printImage } from './print';
import { APP_VERSION, loadSettings, saveSettings, type ViewerSettings } from './settings';
import { IS_DESKTOP } from './shell';
import type { StartupRequest } from './app/startupRequest';

const DRAG_TITLE = '拖动窗口 · 双击最大化';

export interface AppProps {
  /** The start-up path and listing, asked for before the first render. */
  startup?: Promise<StartupRequest>;
}

export function App({ startup }: AppProps = {}) {
  const [settings, setSettings] = useState<ViewerSettings>(loadSettings);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [editMode, setEditMode] = useState(false);
  const status = useStatus();
  const view = useView();
  const update = useUpdateFlow();
  const windowState = useWindowState();
  const search = useSearch();
  const video = useVideoPreparation(status);
  const caution = useCautionScan();
  const media = useMediaList({
    startup,
    status,
    leaveEdit: () => setEditMode(false),
    resetView: () => {
      view.reset();
      status.clearError();
    },
    afterNavigate: () => {
      setEditMode(false);
      if (settings.lockZoom) view.recentre();
      else view.reset();
      status.clearError();
    },
    followItem: (item, live) => {
      video.follow(item, live);
      caution.follow(item, live);
    },
  });
  const stageRef = useRef<HTMLDivElement>(null);
  const playerRef = useRef<VideoPlayerHandle>(null);
  const viewerShown = useRef(false);

  const { current, isVideo } = media;
  const { error, loading } = status;
  const { naturalSize } = view;
  const { isFullscreen, pinned } = windowState;

  const printCurrent = () => {
    if (media.imageSrc !== '' && current) printImage(media.imageSrc, baseName(current.path));
  };

  const updateSettings = (next: ViewerSettings) => {
    setSettings(next);
    saveSettings(next);
  };

  const runKey = (command: KeyCommand) => {
    const player = playerRef.current;
    switch (command.run) {
      case 'togglePause': return player?.togglePause();
      case 'seekBy': return player?.seekBy(command.arg);
      case 'seekTo': return player?.seekTo(command.arg);
      case 'toggleMirror': return player?.toggleMirror();
      case 'navigate': return media.navigate(command.arg);
      case 'zoomBy': return view.zoomBy(command.arg);
      case 'rotateBy': return view.rotateBy(command.arg);
      case 'fitToWindow': return view.fitToWindow();
      case 'actualSize': return view.actualSize();
      case 'toggleFullscreen': return windowState.toggleFullscreen();
      case 'togglePin': return windowState.togglePin();
      case 'printCurrent': return printCurrent();
      case 'toggleSettings': return setSettingsOpen((open) => !open);
      case 'openFileDialog': return void media.openFileDialog();
      case 'closeSettings': return setSettingsOpen(false);
      case 'exitFullscreen': return windowState.exitFullscreen();
    }
  };

  useWindowKeyDown((e) => {
    const command = keyAction(e, { isVideo, editMode, settingsOpen, videoDuration: video.duration });
    if (!command) return;
    e.preventDefault();
    runKey(command);
  });

  // Callbacks of the memoised rail and player keep their identity, so a time report, which
  // renders the page to show the time, does not render them again.
  const selectFromRail = useStableCallback(media.select);
  const dismissCaution = useStableCallback(caution.dismiss);
  const playerError = useStableCallback(status.showError);
  const mediaLoaded = useStableCallback(() => status.setLoading(false));
  const fullscreenFromPlayer = useStableCallback(windowState.toggleFullscreen);
  const needTranscode = useStableCallback(() => {
    if (current) void video.requestTranscode(current);
  });

  const editing = editMode && current !== null && media.imageSrc !== '';
  // The viewer area's size, re-attached whenever that area may have been created anew.
  const viewportSize = useElementSize(stageRef, [media.items, media.index, settings.showThumbnails, editing]);

  const shown = !editMode && current !== null && error === null;
  // A viewer on screen keeps the previous picture until the next one is resolved; a viewer shown
  // anew (after an error, a video or the editor) waits for the current item's own picture.
  const showViewer = shown && !isVideo && media.imageSrc !== '' && (media.ownSource || viewerShown.current);
  viewerShown.current = showViewer;
  const showPlayer = shown && isVideo && video.url !== '' && video.path === current.path;
  const hasItem = current !== null;
  const pictureTools = hasItem && !isVideo;
  const { available } = update;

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
          <IconButton title="打开（Ctrl+O）" label="打开" onClick={() => void media.openFileDialog()}>
            <Icons.OpenIcon />
          </IconButton>
          <IconButton
            title="打印（Ctrl+P）"
            label="打印"
            disabled={media.imageSrc === '' || editMode || isVideo}
            onClick={printCurrent}
          >
            <Icons.PrintIcon />
          </IconButton>
          <IconButton
            title="编辑图片"
            label="编辑"
            active={editMode}
            pressed={editMode}
            disabled={media.imageSrc === '' || error !== null || isVideo}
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
            void search.run();
          }}
        >
          <Icons.SearchIcon size={16} class="toolbar-search-icon" />
          <input
            class="toolbar-search-input"
            type="search"
            placeholder="搜索相关图…"
            aria-label="搜索相关图"
            value={search.text}
            disabled={search.busy}
            onInput={(e) => search.type(e.currentTarget.value)}
          />
          <button type="submit" class="toolbar-search-btn" disabled={search.busy || search.text.trim() === ''}>
            {search.busy ? '…' : '搜索'}
          </button>
        </form>
      </header>

      <SettingsPanel
        open={settingsOpen}
        settings={settings}
        onChange={updateSettings}
        onClose={() => setSettingsOpen(false)}
        appVersion={APP_VERSION}
        updateChecking={update.state.kind === 'checking'}
        updateMessage={update.message}
        onCheckUpdate={() => void update.check(true)}
      />
      {available && !update.dismissed && (
        <UpdateBanner version={available.version} onUpdate={() => void update.start()} onDismiss={update.dismiss} />
      )}
      {update.state.kind === 'downloading' && (
        <UpdateBanner version={update.state.version} busy progress={update.progress} onUpdate={() => {}} onDismiss={() => {}} />
      )}
      {search.hint !== null && <div class="search-hint">{search.hint}</div>}

      <ErrorBoundary
        resetKeys={[media.items, media.index, editing, media.imageSrc, video.url]}
        fallback={
          <main class="stage">
            <div class="stage-main">
              <ErrorScreen message={DISPLAY_FAULT} onReselect={() => void media.openFileDialog()} />
            </div>
          </main>
        }
      >
        {editing ? (
          <main class="stage stage-edit">
            <ImageEditor src={media.imageSrc} path={current.path} onExit={() => setEditMode(false)} />
          </main>
        ) : (
          <main class="stage">
            <div class="stage-main" ref={stageRef}>
              {!hasItem && error === null && !media.starting && (
                <EmptyScreen onOpen={() => void media.openFileDialog()} />
              )}
              {error !== null && <ErrorScreen message={error} onReselect={() => void media.openFileDialog()} />}
              {showPlayer && current && (
                <VideoPlayer
                  key={current.path}
                  handleRef={playerRef}
                  src={video.url}
                  transcode={video.transcode}
                  durationHint={video.duration}
                  caution={caution.caution}
                  onDismissCaution={dismissCaution}
                  onNaturalSize={view.setNaturalSize}
                  onDuration={video.setDuration}
                  onTime={video.setTime}
                  onError={playerError}
                  onLoad={mediaLoaded}
                  onToggleFullscreen={fullscreenFromPlayer}
                  onNeedTranscode={needTranscode}
                />
              )}
              {showViewer && (
                <ImageViewer
                  src={media.imageSrc}
                  scale={view.scale}
                  offset={view.offset}
                  rotation={view.rotation}
                  fitMode={view.fitMode}
                  crispDisplay={settings.crispDisplay}
                  onScaleChange={view.chooseScale}
                  onFitScale={view.fitScale}
                  onOffsetChange={view.pan}
                  onNaturalSize={view.setNaturalSize}
                  onError={media.pictureFailed}
                  onLoad={media.pictureLoaded}
                  opaque={media.opaque}
                />
              )}
              {showViewer && settings.showOverview && (
                <OverviewMap
                  src={media.imageSrc}
                  naturalWidth={view.naturalSize.width}
                  naturalHeight={view.naturalSize.height}
                  scale={view.scale}
                  offset={view.offset}
                  rotation={view.rotation}
                  viewportWidth={viewportSize.width}
                  viewportHeight={viewportSize.height}
                  onOffsetChange={view.moveTo}
                />
              )}
              {loading && hasItem && (
                <div class="loading">{isVideo && video.transcode ? '正在转码播放…' : '加载中…'}</div>
              )}
            </div>
            {settings.showThumbnails && !editMode && (
              <ThumbnailRail
                images={media.items}
                activeIndex={media.index}
                holdImages={pictureTools && error === null && !media.currentDrawn}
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
            <span class="status-meta">{current ? `${media.index + 1} / ${media.items.length}` : '未打开文件'}</span>
            <span class="status-meta">{isVideo ? '视频' : `${Math.round(view.scale * 100)}%`}</span>
            <span class="status-meta">
              {naturalSize.width > 0 ? `${naturalSize.width} × ${naturalSize.height}` : '--'}
            </span>
            <span class="status-meta">
              {isVideo ? `${formatClock(video.time)} / ${formatClock(video.duration)}` : `${view.rotation}°`}
            </span>
          </div>
          <div class="statusbar-actions" role="toolbar" aria-label="查看操作">
            <IconButton title="放大（+）" label="放大" disabled={!pictureTools} onClick={() => view.zoomBy(1.1)}>
              <Icons.ZoomInIcon />
            </IconButton>
            <IconButton title="缩小（-）" label="缩小" disabled={!pictureTools} onClick={() => view.zoomBy(0.9)}>
              <Icons.ZoomOutIcon />
            </IconButton>
            <IconButton
              title="适应窗口：超出则缩小，否则原尺寸（0）"
              label="适应窗口"
              disabled={!pictureTools}
              onClick={view.fitToWindow}
            >
              <Icons.FitIcon />
            </IconButton>
            <IconButton title="实际尺寸（1）" label="实际尺寸" disabled={!pictureTools} onClick={view.actualSize}>
              <Icons.ActualSizeIcon />
            </IconButton>
            <span class="toolbar-sep" />
            <IconButton
              title="上一张 / 上一个视频（视频播放时 Shift+←）"
              label="上一张"
              disabled={media.items.length < 2}
              onClick={() => media.navigate(-1)}
            >
              <Icons.PrevIcon />
            </IconButton>
            <IconButton
              title="下一张 / 下一个视频（视频播放时 Shift+→）"
              label="下一张"
              disabled={media.items.length < 2}
              onClick={() => media.navigate(1)}
            >
              <Icons.NextIcon />
            </IconButton>
            <span class="toolbar-sep" />
            <IconButton title="向右旋转（R）" label="向右旋转" disabled={!pictureTools} onClick={() => view.rotateBy(1)}>
              <Icons.RotateRightIcon />
            </IconButton>
            <IconButton
              title="向左旋转（Shift+R）"
              label="向左旋转"
              disabled={!pictureTools}
              onClick={() => view.rotateBy(-1)}
            >
              <Icons.RotateLeftIcon />
            </IconButton>
            <span class="toolbar-sep" />
            <IconButton
              title={isFullscreen ? '退出全屏（F / Esc）' : '全屏（F）'}
              label={isFullscreen ? '退出全屏' : '全屏'}
              onClick={windowState.toggleFullscreen}
            >
              {isFullscreen ? <Icons.LeaveFullscreenIcon /> : <Icons.EnterFullscreenIcon />}
            </IconButton>
            <IconButton
              title={IS_DESKTOP ? (pinned ? '取消置顶（T）' : '窗口置顶（T）') : '网页预览中仅作界面演示'}
              label={pinned ? '取消置顶' : '置顶'}
              active={pinned}
              pressed={pinned}
              onClick={windowState.togglePin}
            >
              <Icons.PinIcon />
            </IconButton>
          </div>
        </footer>
      )}
    </div>
  );
}
