// The start-up file's path, and its folder's listing when it is a media file, asked for before the
// page's first render: drawing the first frame takes tens of milliseconds, and both answers come
// meanwhile. The start-up sequence stays as it is; its two requests only go out sooner.
import { isMediaPath } from '../media';
import { getStartupPath, listSiblingMedia } from '../shell';
import type { MediaItem } from '../types';

export interface StartupRequest {
  path: string | null;
  /** The listing of the path's folder, asked for already; none when the path is no media file. */
  listing: Promise<MediaItem[]> | null;
}

export async function requestStartup(): Promise<StartupRequest> {
  const path = await getStartupPath();
  const listing = path !== null && isMediaPath(path) ? listSiblingMedia(path) : null;
  // A failed listing is reported where it is awaited, not as an unhandled rejection.
  listing?.catch(() => undefined);
  return { path, listing };
}
