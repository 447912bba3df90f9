// The current picture with zoom, pan, quarter turns, fit-to-window and crisp display.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useLatest } from '../hooks/useLatest';
import type { Point, Size } from '../types';
import { alignToDevicePixels, fitScale, isCrispScale, snapScale, zoomedScale, WHEEL_IN, WHEEL_OUT } from '../viewMath';

export interface ImageViewerProps {
  src: string;
  scale: number;
  offset: Point;
  rotation: number;
  fitMode: boolean;
  crispDisplay?: boolean;
  onScaleChange: (scale: number) => void;
  onOffsetChange: (offset: Point) => void;
  onNaturalSize: (size: Size) => void;
  onFitScale: (scale: number) => void;
  onError: (message: string) => void;
  onLoad: () => void;
  /** The picture's format has no transparency (JPEG): a decode without one opaque pixel is a failure. */
  opaque?: boolean;
}

export const LOAD_FAILED = '无法加载图片，文件可能已损坏或不支持';

/** A natural size together with the source it was read from. */
interface Natural extends Size {
  src: string;
}
const NO_SIZE: Natural = { src: '', width: 0, height: 0 };

/** Where a drag began, and the offset at that moment. */
interface DragStart extends Point {
  offset: Point;
}

export function transformFor(offset: Point, rotation: number, reraster: number): string {
  const z = reraster % 2 === 0 ? 0 : 0.01;
  return `translate(-50%, -50%) translate3d(${offset.x}px, ${offset.y}px, 0) rotate(${rotation}deg) translateZ(${z}px)`;
}

export function ImageViewer(props: ImageViewerProps) {
  const { src, scale, offset, rotation, fitMode, crispDisplay = true } = props;
  const boxRef = useRef<HTMLDivElement>(null);
  const [dragging, setDragging] = useState(false);
  const drag = useRef<DragStart | null>(null);
  // Only the picture now shown gives the size: a new source starts without one until it loads.
  const [loadedSize, setLoadedSize] = useState<Natural>(NO_SIZE);
  const natural = loadedSize.src === src ? loadedSize : NO_SIZE;
  // Created at 1; every switch of crisp display adds one, nudging the layer so it re-rasters.
  const [reraster, setReraster] = useState(1);
  const latest = useLatest(props);
  // Set at once on a load as well, for a re-fit that comes before the next render.
  const naturalRef = useLatest(loadedSize);

  const applyFit = (size: Natural = naturalRef.current) => {
    const p = latest.current;
    const box = boxRef.current;
    if (!p.fitMode || size.src !== p.src || !size.width || !size.height || !box) return;
    p.onFitScale(fitScale(box.clientWidth, box.clientHeight, size.width, size.height, p.rotation));
    p.onOffsetChange({ x: 0, y: 0 });
  };

  useLayoutEffect(() => applyFit(), [fitMode, rotation, src]);

  useEffect(() => {
    const box = boxRef.current;
    if (!box || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => applyFit());
    observer.observe(box);
    return () => observer.disconnect();
  }, []);

  const crispBefore = useRef(crispDisplay);
  useEffect(() => {
    if (crispBefore.current === crispDisplay) return;
    crispBefore.current = crispDisplay;
    setReraster((n) => n + 1);
    if (!crispDisplay) return;
    const p = latest.current;
    const snapped = snapScale(p.scale, 0.08);
    p.onScaleChange(Math.abs(snapped - p.scale) > 0.0001 ? snapped : p.scale);
    p.onOffsetChange(alignToDevicePixels(p.offset));
  }, [crispDisplay]);

  // A replaced element may still report its load or error; only the one showing `src` counts.
  const showsCurrent = (img: HTMLImageElement) => img.isConnected && img.getAttribute('src') === latest.current.src;

  const onWheel = (e: WheelEvent) => {
    const p = latest.current;
    p.onScaleChange(zoomedScale(p.scale, e.deltaY > 0 ? WHEEL_OUT : WHEEL_IN));
  };

  const onPointerDown = (e: PointerEvent) => {
    if (e.button !== 0) return;
    drag.current = { x: e.clientX, y: e.clientY, offset: latest.current.offset };
    (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
    setDragging(true);
  };

  const onPointerMove = (e: PointerEvent) => {
    const start = drag.current;
    if (!start) return;
    const p = latest.current;
    const next = { x: start.offset.x + e.clientX - start.x, y: start.offset.y + e.clientY - start.y };
    p.onOffsetChange(p.crispDisplay !== false ? alignToDevicePixels(next) : next);
  };

  const endDrag = () => {
    if (!drag.current) return;
    drag.current = null;
    setDragging(false);
    const p = latest.current;
    if (p.crispDisplay !== false) p.onOffsetChange(alignToDevicePixels(p.offset));
  };

  const crisp = crispDisplay && isCrispScale(scale);
  const shown = crispDisplay ? alignToDevicePixels(offset) : offset;
  const style: Record<string, string | number> = {
    transform: transformFor(shown, rotation, reraster),
    imageRendering: crisp ? 'pixelated' : 'auto',
  };
  if (natural.width > 0) {
    const w = natural.width * scale;
    const h = natural.height * scale;
    style.width = `${crisp ? Math.round(w) : w}px`;
    style.height = `${crisp ? Math.round(h) : h}px`;
  }

  let cls = 'viewer';
  if (crisp) cls += ' crisp';
  if (dragging) cls += ' dragging';
  return (
    <div
      ref={boxRef}
      class={cls}
      onWheel={onWheel}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={endDrag}
      onPointerCancel={endDrag}
    >
      <img
        key={src}
        class="viewer-image"
        // Set before the source, so the picture is fetched once, readable by the decode check.
        crossOrigin={props.opaque ? 'anonymous' : undefined}
        src={src}
        alt=""
        decoding="sync"
        draggable={false}
        style={style}
        onLoad={(e) => {
          const img = e.currentTarget as HTMLImageElement;
          if (!showsCurrent(img)) return;
          if (latest.current.opaque && decodedNothing(img)) {
            latest.current.onError(LOAD_FAILED);
            return;
          }
          const size = { src: latest.current.src, width: img.naturalWidth, height: img.naturalHeight };
          naturalRef.current = size;
          setLoadedSize(size);
          latest.current.onNaturalSize({ width: size.width, height: size.height });
          applyFit(size);
          latest.current.onLoad();
        }}
        onError={(e) => {
          if (showsCurrent(e.currentTarget as HTMLImageElement)) latest.current.onError(LOAD_FAILED);
        }}
      />
    </div>
  );
}

/**
 * Whether the webview decoded no pixel of the picture's top rows. Every decoded part of a JPEG
 * (baseline or progressive) includes its top, so nothing there means nothing to show.
 * A canvas that cannot be read back tells nothing, and the picture is shown as it is.
 */
function decodedNothing(img: HTMLImageElement): boolean {
  const w = 64;
  const h = 4;
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  if (!ctx || !img.naturalWidth || !img.naturalHeight) return false;
  try {
    ctx.drawImage(img, 0, 0, img.naturalWidth, Math.min(img.naturalHeight, 16), 0, 0, w, h);
    const data = ctx.getImageData(0, 0, w, h).data;
    for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) return false;
    return true;
  } catch {
    return false;
  }
}
