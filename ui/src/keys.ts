// The page's shortcut table: which command a key press asks for. A key that acts always
// has the webview's own handling stopped; a key that does not act is left alone.

export type KeyCommand =
  | { run: 'togglePause' | 'toggleMirror' | 'fitToWindow' | 'actualSize' | 'toggleFullscreen' | 'togglePin' }
  | { run: 'printCurrent' | 'toggleSettings' | 'openFileDialog' | 'closeSettings' | 'exitFullscreen' }
  | { run: 'seekBy' | 'seekTo' | 'navigate' | 'zoomBy' | 'rotateBy'; arg: number };

export interface KeyPress {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  target: EventTarget | null;
}

export interface KeyContext {
  isVideo: boolean;
  editMode: boolean;
  settingsOpen: boolean;
  videoDuration: number;
}

function isTypingTarget(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.tagName !== 'string') return false;
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.isContentEditable === true;
}

/** Null when the key is left alone entirely. */
export function keyAction(e: KeyPress, ctx: KeyContext): KeyCommand | null {
  if (ctx.editMode || isTypingTarget(e.target)) return null;
  const { isVideo } = ctx;
  const picture = !isVideo;
  const ctrl = e.ctrlKey || e.metaKey;
  switch (e.key) {
    case ' ':
      return isVideo ? { run: 'togglePause' } : null;
    case 'ArrowLeft':
      return isVideo && !e.shiftKey ? { run: 'seekBy', arg: -10 } : { run: 'navigate', arg: -1 };
    case 'ArrowRight':
      return isVideo && !e.shiftKey ? { run: 'seekBy', arg: 10 } : { run: 'navigate', arg: 1 };
    case 'Home':
      return isVideo ? { run: 'seekTo', arg: 0 } : null;
    case 'End':
      return isVideo ? { run: 'seekTo', arg: ctx.videoDuration } : null;
    case '+':
    case '=':
      return picture ? { run: 'zoomBy', arg: 1.1 } : null;
    case '-':
    case '_':
      return picture ? { run: 'zoomBy', arg: 0.9 } : null;
    case '0':
      return picture ? { run: 'fitToWindow' } : null;
    case '1':
      return picture ? { run: 'actualSize' } : null;
    case 'r':
    case 'R':
      return picture ? { run: 'rotateBy', arg: e.shiftKey ? -1 : 1 } : null;
    case 'h':
    case 'H':
      return isVideo ? { run: 'toggleMirror' } : null;
    case 'f':
    case 'F':
      return { run: 'toggleFullscreen' };
    case 't':
    case 'T':
      return { run: 'togglePin' };
    case 'p':
    case 'P':
      return ctrl ? { run: 'printCurrent' } : null;
    case ',':
      return { run: 'toggleSettings' };
    case 'o':
    case 'O':
      return ctrl ? { run: 'openFileDialog' } : null;
    case 'Escape':
      return { run: ctx.settingsOpen ? 'closeSettings' : 'exitFullscreen' };
    default:
      return null;
  }
}
