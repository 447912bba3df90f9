// A key-down listener on the window for as long as the component lives.
import { useEffect } from 'preact/hooks';
import { useLatest } from './useLatest';

/** Installs one listener at mount; each event reaches the `handler` of the latest render. */
export function useWindowKeyDown(handler: (e: KeyboardEvent) => void, capture = false) {
  const latest = useLatest(handler);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => latest.current(e);
    window.addEventListener('keydown', onKey, capture);
    return () => window.removeEventListener('keydown', onKey, capture);
  }, []);
}
