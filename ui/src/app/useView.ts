// The view of the current picture: scale, fit mode, pan offset, quarter turns, its natural size,
// and the size of the viewer area it is shown in.
import { useLayoutEffect, useState } from 'preact/hooks';
import type { Point, Size } from '../types';
import { zoomedScale } from '../viewMath';

const ORIGIN: Point = { x: 0, y: 0 };
const NO_SIZE: Size = { width: 0, height: 0 };

export function useView() {
  const [scale, setScale] = useState(1);
  const [fitMode, setFitMode] = useState(true);
  const [offset, setOffset] = useState<Point>(ORIGIN);
  const [rotation, setRotation] = useState(0);
  const [naturalSize, setNaturalSize] = useState<Size>(NO_SIZE);

  /** Centred and upright, scale and fit mode kept (the next picture with the zoom locked). */
  const recentre = () => {
    setOffset(ORIGIN);
    setRotation(0);
  };

  return {
    scale,
    fitMode,
    offset,
    rotation,
    naturalSize,
    recentre,
    /** Fitted, centred and upright; the viewer reports the fitted scale. */
    reset: () => {
      setFitMode(true);
      recentre();
    },
    zoomBy: (factor: number) => {
      setFitMode(false);
      setScale((s) => zoomedScale(s, factor));
    },
    fitToWindow: () => {
      setFitMode(true);
      setOffset(ORIGIN);
    },
    actualSize: () => {
      setFitMode(false);
      setScale(1);
      setOffset(ORIGIN);
    },
    rotateBy: (turns = 1) => setRotation((r) => (r + turns * 90 + 360) % 360),
    /** A scale the user chose (wheel, crisp display): fit mode ends. */
    chooseScale: (s: number) => {
      setFitMode(false);
      setScale(s);
    },
    /** The scale the viewer fitted the picture at. */
    fitScale: setScale,
    /** A pan: fit mode stays. */
    pan: setOffset,
    /** A move by the bird's-eye map: fit mode ends. */
    moveTo: (o: Point) => {
      setFitMode(false);
      setOffset(o);
    },
    setNaturalSize,
  };
}

/**
 * The client size of the element in `ref`, measured when it is shown and on every resize;
 * the measuring is attached anew whenever `reattach` changes (the element may be a new one).
 */
export function useElementSize(ref: { current: HTMLElement | null }, reattach: readonly unknown[]): Size {
  const [size, setSize] = useState<Size>(NO_SIZE);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () =>
      setSize((prev) =>
        prev.width === el.clientWidth && prev.height === el.clientHeight
          ? prev
          : { width: el.clientWidth, height: el.clientHeight },
      );
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, reattach);
  return size;
}
