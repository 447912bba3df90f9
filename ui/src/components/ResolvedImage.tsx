// One picture whose source may need resolving first (a native preview for TIFF and HEIC).
import { useEffect, useRef, useState } from 'preact/hooks';
import { useShownWhenDecoded } from '../hooks/useShownWhenDecoded';
import { releasePreview } from '../previewSrc';
import { failureText, resolveImageSrc } from '../shell';

export interface ResolvedImageProps {
  path: string;
  fallbackSrc?: string;
  className?: string;
  alt?: string;
  loading?: 'lazy' | 'eager';
  draggable?: boolean;
  /** While true, and until it first turns false, no source is asked for: another picture goes first. */
  held?: boolean;
  onLoad?: () => void;
  onError?: (message: string) => void;
}

const HIDDEN = { visibility: 'hidden' };

export function ResolvedImage(props: ResolvedImageProps) {
  const { path, fallbackSrc, className, alt = '', loading = 'lazy', draggable = false, held = false, onLoad, onError } = props;
  const released = useRef(!held);
  if (!held) released.current = true;
  const go = released.current;
  const [src, setSrc] = useState(go ? (fallbackSrc ?? '') : '');
  const [failed, setFailed] = useState(false);
  const latest = useRef(0);
  const decoding = useShownWhenDecoded(src);

  useEffect(() => {
    if (!go) return;
    const run = ++latest.current;
    setFailed(false);
    resolveImageSrc(path, fallbackSrc).then(
      (resolved) => {
        if (run === latest.current) setSrc(resolved);
        else releasePreview(resolved);
      },
      (reason: unknown) => {
        if (run !== latest.current) return;
        setFailed(true);
        onError?.(failureText(reason, '图片解码失败'));
      },
    );
    return () => {
      // A result for an older start, or after the component is gone, is dropped.
      if (run === latest.current) latest.current++;
    };
  }, [path, fallbackSrc, onError, go]);
  useEffect(() => () => releasePreview(src), [src]);

  const cls = className ? `resolved-image-placeholder ${className}` : 'resolved-image-placeholder';
  if (!src || failed) return <div class={cls} />;
  return (
    <img
      ref={decoding.ref}
      class={className}
      style={decoding.shown ? undefined : HIDDEN}
      src={src}
      alt={alt}
      loading={loading}
      decoding="async"
      draggable={draggable}
      onLoad={onLoad}
      onError={() => {
        setFailed(true);
        onError?.('无法显示该图片');
      }}
    />
  );
}
