// The caution over the current video: what the native scan found of web addresses in its frames.
import { useState } from 'preact/hooks';
import { isVideoPath } from '../media';
import { IS_DESKTOP, scanVideoCaution } from '../shell';
import type { CautionScanResult, MediaItem } from '../types';

export function useCautionScan() {
  const [caution, setCaution] = useState<CautionScanResult | null>(null);

  /** The item rule's part: a picture leaves the caution alone; a video, or none, drops it, and a video is scanned. */
  const follow = (item: MediaItem | null, live: () => boolean) => {
    if (item && !isVideoPath(item.path)) return;
    setCaution(null);
    if (!item || !IS_DESKTOP) return;
    void scanVideoCaution(item.path).then((found) => {
      if (live() && (found.urls.length > 0 || found.fromDownloader)) setCaution(found);
    });
  };

  return { caution, follow, dismiss: () => setCaution(null) };
}
