// Stand-in video player until the full one lands. Its props and handle are the real contract:
// the handle goes to App through the `handleRef` prop (a preact Ref, object or callback), filled
// with useImperativeHandle from preact/hooks; there is no forwardRef, since the page uses no
// compat layer. App mounts one instance per path (keyed by the path).
import type { Ref } from 'preact';
import { useImperativeHandle, useRef } from 'preact/hooks';
import type { CautionScanResult, Size } from '../types';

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
  caution: CautionScanResult | null;
  onDismissCaution: () => void;
  onNaturalSize: (size: Size) => void;
  onDuration: (seconds: number) => void;
  onTime: (seconds: number) => void;
  onError: (message: string) => void;
  onLoad: () => void;
  onNeedTranscode?: () => void;
  onToggleFullscreen?: () => void;
  handleRef?: Ref<VideoPlayerHandle>;
}

export function VideoPlayer(props: VideoPlayerProps) {
  const video = useRef<HTMLVideoElement>(null);
  useImperativeHandle(props.handleRef ?? null, () => ({
    togglePause: () => {
      const v = video.current;
      if (v) void (v.paused ? v.play().catch(() => {}) : v.pause());
    },
    seekBy: (s) => {
      if (video.current) video.current.currentTime += s;
    },
    seekTo: (s) => {
      if (video.current) video.current.currentTime = s;
    },
    toggleMirror: () => video.current?.classList.toggle('mirrored'),
  }));
  return (
    <div class="viewer-video-wrap">
      <video
        ref={video}
        class="viewer-video"
        src={props.src}
        controls
        onLoadedData={(e) => {
          const v = e.currentTarget as HTMLVideoElement;
          props.onNaturalSize({ width: v.videoWidth, height: v.videoHeight });
          props.onLoad();
        }}
        onTimeUpdate={(e) => props.onTime((e.currentTarget as HTMLVideoElement).currentTime)}
        onError={() => props.onError('无法播放该视频，文件可能已损坏或不支持')}
      />
    </div>
  );
}
