// The video player of the viewer area: its own control bar, first frame, end detection, stream
// seeking by reload, speed and mirror, and the caution banner over the picture.
import { memo } from '../memo';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useLatest } from '../hooks/useLatest';
import type { CautionScanResult } from '../types';
import { cautionParagraph, cautionTitle } from '../video/caution';
import { PlayIcon } from '../icons';
import { formatClock } from '../media';
import {
  PLAYBACK_SPEEDS,
  clampPosition,
  finiteDuration,
  firstFramePosition,
  isAtVideoEnd,
  isPastStart,
  nextSpeedIndex,
  seekTarget,
  speedIndexForRate,
  withStartOffset,
} from '../video/playback';

export const UNPLAYABLE_MESSAGE = '无法播放该视频，文件可能已损坏或不支持';

/** What the page's keys do to the player. */
export interface VideoPlayerHandle {
  togglePause(): void;
  seekBy(seconds: number): void;
  seekTo(seconds: number): void;
  toggleMirror(): void;
}

export interface VideoPlayerProps {
  src: string;
  transcode: boolean;
  durationHint: number;
  caution?: CautionScanResult | null;
  onDismissCaution: () => void;
  onNaturalSize: (size: { width: number; height: number }) => void;
  onDuration: (seconds: number) => void;
  onTime: (seconds: number) => void;
  onError: (message: string) => void;
  onLoad: () => void;
  onNeedTranscode?: () => void;
  onToggleFullscreen?: () => void;
  /** Filled with the player's handle while it is mounted, cleared when it goes. */
  handleRef?: { current: VideoPlayerHandle | null };
}

/** Seeks of a stream closer than this to where it plays only move the slider. */
const STREAM_RELOAD_DISTANCE = 0.2;

/** Playing past this point (seconds) turns a network or decoding error into the video's end. */
const ERROR_AS_END_AFTER = 1;

const MEDIA_ERR_NETWORK = 2;
const MEDIA_ERR_DECODE = 3;

const MEDIA_EVENTS = [
  'click',
  'dblclick',
  'play',
  'pause',
  'ended',
  'ratechange',
  'loadedmetadata',
  'timeupdate',
  'canplay',
  'error',
] as const;
type MediaEventName = (typeof MEDIA_EVENTS)[number];
type MediaEventSink = (name: MediaEventName, el: HTMLVideoElement, event: Event) => void;

function positiveOrZero(value: number): number {
  return Number.isFinite(value) && value > 0 ? value : 0;
}

function stopPropagation(event: Event) {
  event.stopPropagation();
}

/**
 * The player. The mirror belongs to this outer part so that it survives a reset; everything
 * else lives in `PlayerBody`, which is created anew whenever `src` or `transcode` changes.
 */
// Memoised: the page renders with every time report while the video plays; the player draws
// its own position and needs rendering again only when its inputs change.
export const VideoPlayer = memo(function VideoPlayer(props: VideoPlayerProps) {
  const [mirrored, setMirrored] = useState(false);
  return (
    <PlayerBody
      key={`${props.transcode ? 'stream' : 'direct'}\n${props.src}`}
      {...props}
      mirrored={mirrored}
      onToggleMirror={() => setMirrored((m) => !m)}
    />
  );
});

interface PlayerBodyProps extends VideoPlayerProps {
  mirrored: boolean;
  onToggleMirror: () => void;
}

function PlayerBody(props: PlayerBodyProps) {
  const { src, transcode } = props;
  const hint = positiveOrZero(props.durationHint);
  const propsRef = useLatest(props);

  const element = useRef<HTMLVideoElement | null>(null);
  const baseOffset = useRef(0);
  const knownDuration = useRef(hint);
  const playRequested = useRef(false);
  const resumePending = useRef(false);
  const firstFrameShown = useRef(false);
  const transcodeRequested = useRef(false);
  // The user paused since the last start. A browser sends "can play" again
  // after every seek of a paused element; that must not undo the pause.
  const userPaused = useRef(false);
  const scrubbing = useRef(false);

  const [currentUrl, setCurrentUrl] = useState(src);
  const [streamHint, setStreamHint] = useState(transcode);
  const [paused, setPaused] = useState(true);
  const [speedIndex, setSpeedIndexState] = useState(0);
  const speedRef = useRef(0);
  const [position, setPositionState] = useState(0);
  const positionRef = useRef(0);
  const [shownDuration, setShownDuration] = useState(hint);

  const setSpeedIndex = (index: number) => {
    speedRef.current = index;
    setSpeedIndexState(index);
  };

  const setPosition = (t: number) => {
    const value = clampPosition(t, knownDuration.current);
    positionRef.current = value;
    setPositionState(value);
    propsRef.current.onTime(value);
  };

  const playbackPosition = () => baseOffset.current + (element.current?.currentTime ?? 0);

  // The replaced element is let go at once: whatever it still reports belongs to the old offset.
  const loadStream = (offset: number) => {
    element.current = null;
    setStreamHint(true);
    setCurrentUrl(withStartOffset(src, offset));
  };

  const requestPlay = (el: HTMLVideoElement) => {
    const refused = (error: unknown) => {
      // An element already replaced, or a request withdrawn by our own pause or reload, is no refusal.
      if (el !== element.current) return;
      if (error instanceof DOMException && error.name === 'AbortError') return;
      playRequested.current = false;
      setPaused(true);
    };
    try {
      const answer = el.play();
      if (answer) answer.catch(refused);
    } catch (error) {
      refused(error);
    }
  };

  const seek = (t: number) => {
    if (!Number.isFinite(t)) return;
    const target = seekTarget(t, knownDuration.current);
    const el = element.current;
    if (!transcode) {
      if (el) el.currentTime = target;
      setPosition(target);
      return;
    }
    if (Math.abs(target - playbackPosition()) < STREAM_RELOAD_DISTANCE) {
      setPosition(target);
      return;
    }
    baseOffset.current = target;
    setPosition(target);
    if (playRequested.current) resumePending.current = true;
    loadStream(target);
  };

  const start = () => {
    const el = element.current;
    if (!el) {
      resumePending.current = true;
      playRequested.current = true;
      return;
    }
    const atEnd = el.ended || isAtVideoEnd(el, knownDuration.current, baseOffset.current + el.currentTime);
    const firstStart = !playRequested.current && !transcode && isPastStart(el.currentTime);
    playRequested.current = true;
    userPaused.current = false;
    if (atEnd && transcode) {
      baseOffset.current = 0;
      resumePending.current = true;
      firstFrameShown.current = true;
      loadStream(0);
      return;
    }
    if (atEnd || firstStart) {
      el.currentTime = 0;
      setPosition(0);
    }
    resumePending.current = false;
    requestPlay(el);
  };

  const pause = () => {
    resumePending.current = false;
    userPaused.current = true;
    element.current?.pause();
    setPaused(true);
  };

  const finish = () => {
    playRequested.current = false;
    resumePending.current = false;
    element.current?.pause();
    setPaused(true);
    if (knownDuration.current > 0) setPosition(knownDuration.current);
  };

  const showFirstFrame = (el: HTMLVideoElement) => {
    el.pause();
    setPaused(true);
    if (transcode || firstFrameShown.current) return;
    const nudge = firstFramePosition(el.duration, el.currentTime);
    if (nudge === null) return;
    firstFrameShown.current = true;
    el.currentTime = nudge;
  };

  const startOrPause = (el: HTMLVideoElement) => {
    if (el.paused || el.ended || !playRequested.current) start();
    else pause();
  };

  const fail = (el: HTMLVideoElement) => {
    const pos = baseOffset.current + el.currentTime;
    const code = el.error?.code;
    const endLike = pos > ERROR_AS_END_AFTER && (code === MEDIA_ERR_NETWORK || code === MEDIA_ERR_DECODE);
    if (isAtVideoEnd(el, knownDuration.current, pos) || endLike) {
      finish();
      return;
    }
    const { onNeedTranscode } = propsRef.current;
    if (!transcode && !transcodeRequested.current && onNeedTranscode) {
      transcodeRequested.current = true;
      onNeedTranscode();
      return;
    }
    propsRef.current.onError(UNPLAYABLE_MESSAGE);
  };

  const onMediaEvent: MediaEventSink = (name, el, event) => {
    if (el !== element.current) return;
    switch (name) {
      case 'click':
        event.preventDefault();
        startOrPause(el);
        break;
      case 'dblclick':
        event.preventDefault();
        propsRef.current.onToggleFullscreen?.();
        break;
      case 'play':
        if (!playRequested.current && !resumePending.current) {
          el.pause();
          setPaused(true);
        } else {
          setPaused(false);
        }
        break;
      case 'pause':
        setPaused(true);
        break;
      case 'ended':
        finish();
        break;
      case 'ratechange': {
        const index = speedIndexForRate(el.playbackRate);
        if (index !== null) setSpeedIndex(index);
        break;
      }
      case 'loadedmetadata': {
        propsRef.current.onNaturalSize({ width: el.videoWidth, height: el.videoHeight });
        // A live stream reports no length of its own; its offset alone is no duration.
        const own = finiteDuration(el.duration);
        const total = knownDuration.current > 0 ? knownDuration.current : own > 0 ? baseOffset.current + own : 0;
        if (total > 0) {
          knownDuration.current = total;
          setShownDuration(total);
          propsRef.current.onDuration(total);
        }
        el.playbackRate = PLAYBACK_SPEEDS[speedRef.current] ?? 1;
        if (!playRequested.current && !resumePending.current) showFirstFrame(el);
        break;
      }
      case 'timeupdate':
        if (!scrubbing.current) setPosition(baseOffset.current + el.currentTime);
        break;
      case 'canplay':
        setStreamHint(false);
        propsRef.current.onLoad();
        if (resumePending.current || (playRequested.current && !userPaused.current)) {
          resumePending.current = false;
          userPaused.current = false;
          playRequested.current = true;
          requestPlay(el);
        } else if (!playRequested.current) {
          showFirstFrame(el);
        }
        break;
      case 'error':
        fail(el);
        break;
    }
  };
  const mediaEvents = useLatest<MediaEventSink>(onMediaEvent);
  const live = useLatest({ startOrPause, seek });

  useEffect(() => {
    const h = positiveOrZero(props.durationHint);
    if (h <= 0) return;
    if (h > knownDuration.current) knownDuration.current = h;
    setShownDuration((shown) => Math.max(shown, h));
  }, [props.durationHint]);

  const { handleRef } = props;
  useLayoutEffect(() => {
    if (!handleRef) return undefined;
    const handle: VideoPlayerHandle = {
      togglePause: () => {
        const el = element.current;
        if (el) live.current.startOrPause(el);
      },
      seekBy: (seconds) => live.current.seek(playbackPosition() + seconds),
      seekTo: (seconds) => live.current.seek(seconds),
      toggleMirror: () => propsRef.current.onToggleMirror(),
    };
    handleRef.current = handle;
    return () => {
      if (handleRef.current === handle) handleRef.current = null;
    };
  }, [handleRef]);

  // A pointer press leaves the focus on the slider, which keeps the page's keys from working;
  // once released it goes back to the page. Focus that came by Tab stays, for the slider's own keys.
  const giveFocusBackOnRelease = (slider: HTMLInputElement) => {
    const release = () => {
      window.removeEventListener('pointerup', release);
      window.removeEventListener('pointercancel', release);
      if (document.activeElement === slider) slider.blur();
    };
    window.addEventListener('pointerup', release);
    window.addEventListener('pointercancel', release);
  };

  const sliderMax = shownDuration > 0 ? shownDuration : Math.max(position, 1);
  const sliderValue = (event: Event) => Number((event.currentTarget as HTMLInputElement).value);
  const endScrub = (event: Event) => {
    scrubbing.current = false;
    seek(sliderValue(event));
  };

  const { caution, mirrored } = props;
  return (
    <div class="viewer-video-wrap">
      {caution && <CautionBanner caution={caution} onDismiss={props.onDismissCaution} />}
      {streamHint && <div class="video-transcode-hint">正在兼容转码播放（HEVC 等编码）…</div>}
      <MediaElement
        key={currentUrl}
        url={currentUrl}
        className={mirrored ? 'viewer-video mirrored' : 'viewer-video'}
        elementRef={element}
        events={mediaEvents}
      />
      {paused && !streamHint && (
        <button
          type="button"
          class="video-play-overlay"
          title="播放"
          aria-label="播放"
          onClick={(event) => {
            event.stopPropagation();
            start();
          }}
          onDblClick={(event) => {
            event.stopPropagation();
            props.onToggleFullscreen?.();
          }}
        >
          <span class="video-play-overlay-disc">
            <PlayIcon />
          </span>
        </button>
      )}
      <div class="video-controls" onMouseDown={stopPropagation} onPointerDown={stopPropagation}>
        <button
          type="button"
          class="video-ctrl-btn"
          title={paused ? '播放（空格）' : '暂停（空格）'}
          aria-label={paused ? '播放' : '暂停'}
          onClick={() => (paused ? start() : pause())}
        >
          {paused ? '播放' : '暂停'}
        </button>
        <button
          type="button"
          class="video-ctrl-btn"
          title="快退 10 秒（←）"
          aria-label="快退 10 秒"
          onClick={() => seek(positionRef.current - 10)}
        >
          -10s
        </button>
        <input
          type="range"
          class="video-progress"
          aria-label="播放进度"
          min={0}
          max={sliderMax}
          step={0.1}
          value={Math.min(position, sliderMax)}
          onPointerDown={(event) => {
            scrubbing.current = true;
            giveFocusBackOnRelease(event.currentTarget as HTMLInputElement);
          }}
          onInput={(event) => {
            scrubbing.current = true;
            const value = sliderValue(event);
            setPosition(value);
            if (!transcode && element.current) element.current.currentTime = value;
          }}
          onPointerUp={endScrub}
          // A move by key has no pointer up; its change event ends the scrub instead.
          onChange={endScrub}
        />
        <button
          type="button"
          class="video-ctrl-btn"
          title="快进 10 秒（→）"
          aria-label="快进 10 秒"
          onClick={() => seek(positionRef.current + 10)}
        >
          +10s
        </button>
        <button
          type="button"
          class="video-ctrl-btn"
          title="倍速播放"
          aria-label="倍速"
          onClick={() => {
            const next = nextSpeedIndex(speedRef.current);
            setSpeedIndex(next);
            if (element.current) element.current.playbackRate = PLAYBACK_SPEEDS[next];
          }}
        >
          {`${PLAYBACK_SPEEDS[speedIndex]}x`}
        </button>
        <button
          type="button"
          class={mirrored ? 'video-ctrl-btn active' : 'video-ctrl-btn'}
          title="左右镜像（H）"
          aria-label="左右镜像"
          aria-pressed={mirrored}
          onClick={props.onToggleMirror}
        >
          镜像
        </button>
        <span class="video-time">{`${formatClock(position)} / ${formatClock(shownDuration)}`}</span>
      </div>
    </div>
  );
}

interface MediaElementProps {
  url: string;
  className: string;
  elementRef: { current: HTMLVideoElement | null };
  events: { current: MediaEventSink };
}

/**
 * One video element for one URL. When it goes, its listeners go first and its download is
 * dropped, so a stream's server connection closes and its FFmpeg stops.
 */
function MediaElement({ url, className, elementRef, events }: MediaElementProps) {
  const ref = useRef<HTMLVideoElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return undefined;
    elementRef.current = el;
    const listeners = MEDIA_EVENTS.map((name) => {
      const listener = (event: Event) => events.current(name, el, event);
      el.addEventListener(name, listener);
      return [name, listener] as const;
    });
    return () => {
      for (const [name, listener] of listeners) el.removeEventListener(name, listener);
      if (elementRef.current === el) elementRef.current = null;
      el.pause();
      el.removeAttribute('src');
      el.load();
    };
  }, []);
  return <video ref={ref} class={className} src={url} preload="auto" playsInline />;
}

function CautionBanner({ caution, onDismiss }: { caution: CautionScanResult; onDismiss: () => void }) {
  return (
    <div class="video-caution">
      <div class="video-caution-copy">
        <strong>{cautionTitle(caution)}</strong>
        <p>{cautionParagraph(caution)}</p>
      </div>
      <button type="button" class="video-caution-dismiss" onClick={onDismiss}>
        知道了
      </button>
    </div>
  );
}
