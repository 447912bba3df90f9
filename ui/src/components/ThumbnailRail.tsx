// The column of thumbnails beside the viewer; only the rows near the visible part are drawn.
import { memo } from '../memo';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useStableCallback } from '../hooks/useLatest';
import { PlayIcon } from '../icons';
import { baseName, isVideoPath } from '../media';
import type { MediaItem } from '../types';
import { THUMB_DEFAULT_VIEWPORT, THUMB_ITEM_HEIGHT, railLoadTurns, railWindow } from '../viewMath';
import { ResolvedImage } from './ResolvedImage';

export interface ThumbnailRailProps {
  images: MediaItem[];
  activeIndex: number;
  /**
   * While true, rows not yet given a picture wait for one, so that the current picture goes first.
   * Otherwise the visible rows are given theirs a few at a time, from the top.
   */
  holdImages?: boolean;
  onSelect: (index: number) => void;
}

// Memoised, like its rows: while a video plays the page renders several times a second, and
// neither the rail nor a row whose inputs did not change needs drawing again.
export const ThumbnailRail = memo(function ThumbnailRail({ images, activeIndex, holdImages = false, onSelect }: ThumbnailRailProps) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [measured, setMeasured] = useState(THUMB_DEFAULT_VIEWPORT);
  const frame = useRef<number | null>(null);
  const count = images.length;
  // Rows of the window whose thumbnail has loaded or failed, by row identity to position; each
  // new one lets the next row ask.
  const settled = useRef(new Map<string, number>());
  const [, setSettledCount] = useState(0);
  const onSettled = useStableCallback((key: string, position: number) => {
    if (settled.current.has(key)) return;
    settled.current.set(key, position);
    setSettledCount((n) => n + 1);
  });

  // Scroll positions are taken over at most once per animation frame.
  const onScroll = () => {
    const el = scrollRef.current;
    if (!el) return;
    const top = el.scrollTop;
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      setScrollTop(top);
    });
  };
  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    },
    [],
  );

  // A shorter list clamps the area's scroll position; the window follows it before the next paint.
  useLayoutEffect(() => {
    const el = scrollRef.current;
    setScrollTop(el ? el.scrollTop : 0);
  }, [count]);

  useEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    const measure = () => {
      if (el.clientHeight > 0) setMeasured(el.clientHeight);
    };
    measure();
    const timer = setTimeout(measure, 50);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(el);
    return () => {
      clearTimeout(timer);
      observer?.disconnect();
    };
  }, [count]);

  useEffect(() => {
    const el = scrollRef.current;
    if (!el || count === 0) return;
    const top = activeIndex * THUMB_ITEM_HEIGHT;
    const bottom = top + THUMB_ITEM_HEIGHT;
    if (top < el.scrollTop) el.scrollTo?.({ top, behavior: 'smooth' });
    else if (bottom > el.scrollTop + el.clientHeight) el.scrollTo?.({ top: bottom - el.clientHeight, behavior: 'smooth' });
  }, [activeIndex, count]);

  const { start, end } = railWindow(count, scrollTop, measured);
  // A row that leaves the window is drawn anew when it comes back, and asks for its picture again.
  for (const [key, k] of settled.current) if (k < start || k >= end) settled.current.delete(key);
  const turns = holdImages
    ? new Set<number>()
    : railLoadTurns(count, scrollTop, measured, (k) => !isVideoPath(images[k].path) && !settled.current.has(rowKey(k, images[k].path)));
  const rows = [];
  for (let k = start; k < end; k++) {
    const { path, src } = images[k];
    rows.push(
      <RailRow
        key={rowKey(k, path)}
        position={k}
        path={path}
        src={src}
        active={k === activeIndex}
        held={!turns.has(k)}
        onSelect={onSelect}
        onSettled={onSettled}
      />,
    );
  }

  return (
    <aside class="thumb-rail" aria-label="同目录缩略图">
      <div class="thumb-rail-head" title="同目录图片数量">
        {count}
      </div>
      <div ref={scrollRef} class="thumb-rail-scroll" onScroll={onScroll}>
        {count === 0 ? (
          <div class="thumb-rail-empty">暂无</div>
        ) : (
          <div class="thumb-rail-spacer" style={{ height: `${count * THUMB_ITEM_HEIGHT}px` }}>
            <div class="thumb-rail-window" style={{ transform: `translateY(${start * THUMB_ITEM_HEIGHT}px)` }}>
              {rows}
            </div>
          </div>
        )}
      </div>
    </aside>
  );
});

const rowKey = (position: number, path: string) => `${position}:${path}`;

interface RailRowProps {
  position: number;
  path: string;
  src: string;
  active: boolean;
  held: boolean;
  onSelect: (index: number) => void;
  /** Its thumbnail has loaded or failed. */
  onSettled: (key: string, position: number) => void;
}

const RailRow = memo(function RailRow({ position, path, src, active, held, onSelect, onSettled }: RailRowProps) {
  const name = baseName(path);
  const settle = useStableCallback(() => onSettled(rowKey(position, path), position));
  return (
    <button
      type="button"
      class={active ? 'thumb-item active' : 'thumb-item'}
      aria-current={active ? 'true' : undefined}
      title={name}
      aria-label={`第 ${position + 1} 张：${name}`}
      onClick={() => onSelect(position)}
    >
      {isVideoPath(path) ? (
        <div class="resolved-image-placeholder thumb-video-poster">
          <span class="thumb-video-badge" aria-hidden="true">
            <PlayIcon size={14} />
          </span>
        </div>
      ) : (
        <ResolvedImage
          path={path}
          fallbackSrc={src || undefined}
          loading="lazy"
          draggable={false}
          held={held}
          onLoad={settle}
          onError={settle}
        />
      )}
    </button>
  );
});
