// Full screen and always-on-top: each holds what was last read back from the window.
import { useEffect, useState } from 'preact/hooks';
import { IS_DESKTOP, isFullscreenMode, isPinned, setFullscreenMode, setPinned, watchFullscreen } from '../shell';

/** Window calls whose failure changes nothing: the state keeps what was last read back. */
export const quietly = (p: Promise<unknown>) => void p.catch(() => {});

export function useWindowState() {
  const [isFullscreen, setIsFullscreen] = useState(false);
  const [pinned, setPinnedState] = useState(false);

  // From the start the full-screen state is followed, and on the desktop always-on-top is off.
  useEffect(() => {
    const stopWatching = watchFullscreen(setIsFullscreen);
    if (IS_DESKTOP) setPinned(false).then(setPinnedState, () => {});
    return stopWatching;
  }, []);

  const toggleFullscreen = () =>
    quietly(
      (async () => {
        const on = await isFullscreenMode();
        setIsFullscreen(await setFullscreenMode(!on));
      })(),
    );
  const exitFullscreen = () =>
    quietly(
      (async () => {
        if (await isFullscreenMode()) await setFullscreenMode(false);
        setIsFullscreen(false);
      })(),
    );
  const togglePin = () => {
    if (!IS_DESKTOP) {
      setPinnedState((p) => !p);
      return;
    }
    quietly(
      (async () => {
        const on = await isPinned();
        setPinnedState(await setPinned(!on));
      })(),
    );
  };

  return { isFullscreen, pinned, toggleFullscreen, exitFullscreen, togglePin };
}
