// An image kept hidden until the webview has decoded it. WebKit decodes a picture that a paint
// needs on the main thread, 24 MP in a few hundred milliseconds; asked through decode(), it
// decodes on a thread of its own, and the paint that follows finds the picture ready.
import { useEffect, useRef, useState } from 'preact/hooks';

/** A reference for the `<img>` showing `src`, and whether its picture has been decoded. */
export function useShownWhenDecoded(src: string) {
  const ref = useRef<HTMLImageElement>(null);
  const [decoded, setDecoded] = useState('');
  useEffect(() => {
    const img = ref.current;
    if (!img || !src) return;
    let live = true;
    // A picture that cannot be decoded is shown too: its error event ends in the placeholder.
    const show = () => {
      if (live) setDecoded(src);
    };
    if (typeof img.decode === 'function') img.decode().then(show, show);
    else show();
    return () => {
      live = false;
    };
  }, [src]);
  return { ref, shown: decoded === src };
}
