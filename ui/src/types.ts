// Records that cross the bridge or pass between the page's components.

export interface MediaItem {
  /** Desktop: the full path; web preview: the relative path in a picked folder, or the name. */
  path: string;
  /** A local-file or object URL; empty for videos and natively decoded pictures on the desktop. */
  src: string;
}

export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

/** The reply of prepare_video_playback. */
export interface PlaybackInfo {
  url: string;
  transcode: boolean;
  duration: number;
}

/** The reply of scan_video_caution. */
export interface CautionScanResult {
  urls: string[];
  fromDownloader: boolean;
}
