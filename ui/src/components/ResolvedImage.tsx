// One picture whose source may need resolving first (a native preview for TIFF and HEIC).
import { useEffect, useRef, useState } from 'preact/hooks';
import { releasePreview } from '../previewSrc';
import { resolveImageSrc } from '../shell';

export interface ResolvedImageProps {
  path: string;
  fallbackSrc?: string;
  className?: string;
  alt?: string;
  loading?: 'lazy' | 'eager';
  draggable?: boolean;
  onLoad?: () => void;
  onError?: (message: string) => void;
}

export function ResolvedImage(props: ResolvedImageProps) {
  const { path, fallbackSrc, className, alt = '', loading = 'lazy', draggable = false, onLoad, onError } = props;
  const [src, setSrc] = useState(fallbackSrc ?? '');
  const [failed, setFailed] = useState(false);
  const latest = useRef(0);

  useEffect(() => {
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
        onError?.(typeof reason === 'string' ? reason : '图片解码失败');
      },
    );
    return () => {
      // A result for an older start, or after the component is gone, is dropped.
      if (run === latest.current) latest.current++;
    };
  }, [path, fallbackSrc, onError]);
  useEffect(() => () => releasePreview(src), [src]);

  const cls = className ? `resolved-image-placeholder ${className}` : 'resolved-image-placeholder';
  if (!src || failed) return <div class={cls} />;
  return (
    <img
      class={className}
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
