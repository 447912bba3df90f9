// The playback URL of the current video, asked of the native side when the video becomes current
// and again, for a stream, when the player cannot play the file itself.
import { useRef, useState } from 'preact/hooks';
import { isVideoPath } from '../media';
import { IS_DESKTOP, failureText, prepareVideoPlayback } from '../shell';
import type { MediaItem, PlaybackInfo } from '../types';
import type { Status } from './useStatus';

const always = () => true;

export function useVideoPreparation(status: Status) {
  const [url, setUrl] = useState('');
  // The item the URL was prepared for: the first render after a move to another video still
  // holds the previous URL, and a player for it would fetch the previous video once more.
  const [path, setPath] = useState('');
  const [transcode, setTranscode] = useState(false);
  const [duration, setDuration] = useState(0);
  const [time, setTime] = useState(0);
  // Whether the item of the last `follow` is still current: later answers for another are dropped.
  const itemLive = useRef<() => boolean>(always);

  const take = (item: MediaItem, info: PlaybackInfo, stream: boolean) => {
    setPath(item.path);
    setUrl(info.url);
    setTranscode(stream);
    if (info.duration > 0) setDuration(info.duration);
    status.clearError();
  };

  /** The item rule's part: a picture leaves the time alone; a video, or none, starts from nothing. */
  const follow = (item: MediaItem | null, live: () => boolean) => {
    itemLive.current = live;
    setUrl('');
    setTranscode(false);
    setDuration(0);
    if (item && !isVideoPath(item.path)) return;
    setTime(0);
    if (!item) return;
    status.setLoading(true);
    const preparing = IS_DESKTOP
      ? prepareVideoPlayback(item.path, false)
      : Promise.resolve({ url: item.src, transcode: false, duration: 0 });
    preparing.then(
      (info) => {
        if (live()) take(item, info, info.transcode);
      },
      (reason) => {
        if (!live()) return;
        setUrl('');
        status.showError(failureText(reason, '无法准备视频播放'));
      },
    );
  };

  /** The player cannot play the file itself: a stream of it is asked for. */
  const requestTranscode = async (item: MediaItem) => {
    const live = itemLive.current;
    try {
      const info = await prepareVideoPlayback(item.path, true);
      if (live()) take(item, info, true);
    } catch (reason) {
      if (live()) status.showError(failureText(reason, '无法转码播放该视频'));
    }
  };

  return { url, path, transcode, duration, time, setDuration, setTime, follow, requestTranscode };
}
