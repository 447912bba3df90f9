// The bird's-eye map: the whole picture in small, the visible part marked, press or drag to move there.
import { useMemo, useRef } from 'preact/hooks';
import type { Point } from '../types';
import { offsetForMapPoint, overviewGeometry, type OverviewInput } from '../viewMath';

export interface OverviewMapProps extends OverviewInput {
  src: string;
  onOffsetChange: (offset: Point) => void;
}

export function OverviewMap(props: OverviewMapProps) {
  const { src, naturalWidth, naturalHeight, scale, offset, rotation, viewportWidth, viewportHeight } = props;
  const geometry = useMemo(
    () => overviewGeometry({ naturalWidth, naturalHeight, scale, offset, rotation, viewportWidth, viewportHeight }),
    [naturalWidth, naturalHeight, scale, offset.x, offset.y, rotation, viewportWidth, viewportHeight],
  );
  const bodyRef = useRef<HTMLDivElement>(null);
  if (!geometry) return null;
  const { mapW, mapH, rect } = geometry;

  const centreOn = (e: PointerEvent) => {
    const body = bodyRef.current;
    if (!body) return;
    const box = body.getBoundingClientRect();
    props.onOffsetChange(offsetForMapPoint(geometry, (e.clientX - box.left) / mapW, (e.clientY - box.top) / mapH));
  };

  // A quarter turn lays the picture out with swapped sides, turned about its centre to fill the body.
  const turned = rotation % 180 !== 0;
  const picture = turned
    ? {
        position: 'absolute',
        width: `${mapH}px`,
        height: `${mapW}px`,
        left: `${(mapW - mapH) / 2}px`,
        top: `${(mapH - mapW) / 2}px`,
        transform: `rotate(${rotation}deg)`,
      }
    : { transform: rotation ? `rotate(${rotation}deg)` : undefined };

  return (
    <div class="overview-map" aria-label="鸟瞰图">
      <div
        ref={bodyRef}
        class="overview-map-body"
        style={{ width: `${mapW}px`, height: `${mapH}px` }}
        onPointerDown={(e) => {
          e.preventDefault();
          (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
          centreOn(e);
        }}
        onPointerMove={(e) => {
          if ((e.currentTarget as HTMLElement).hasPointerCapture?.(e.pointerId)) centreOn(e);
        }}
      >
        <img src={src} alt="" draggable={false} style={picture} />
        <div
          class="overview-map-rect"
          style={{ left: `${rect.x}px`, top: `${rect.y}px`, width: `${rect.w}px`, height: `${rect.h}px` }}
        />
      </div>
    </div>
  );
}
