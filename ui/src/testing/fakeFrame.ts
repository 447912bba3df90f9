// happy-dom loads no frame pages unless asked; its frame windows have no print, so the test
// gives the last frame made a print (and focus) that only record their calls.
import { vi } from 'vitest';

export function enableFrames() {
  (window as unknown as { happyDOM: { settings: { enableIframePageLoading: boolean } } }).happyDOM.settings.enableIframePageLoading = true;
}

/** The print frame now in the page, its window's calls recorded. */
export function printFrame() {
  const frame = document.querySelector('iframe')!;
  const win = frame.contentWindow as Window;
  const focus = vi.fn();
  const print = vi.fn();
  Object.assign(win, { focus, print });
  return { frame, document: frame.contentDocument!, picture: frame.contentDocument!.querySelector('img')!, focus, print };
}
