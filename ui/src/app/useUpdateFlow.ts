// The update flow: the silent check after the start, the manual check, the offer and the download.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useLatest } from '../hooks/useLatest';
import type { UpdateState } from '../settings';
import { IS_DESKTOP, checkForUpdate, errorMessage, installUpdate } from '../shell';

type Available = Extract<UpdateState, { kind: 'available' }>;

/** How long after the start the desktop checks for a release by itself. */
const SILENT_CHECK_DELAY_MS = 2500;

export function useUpdateFlow() {
  const [state, setState] = useState<UpdateState>({ kind: 'idle' });
  const [dismissed, setDismissed] = useState(false);
  const [progress, setProgress] = useState(0);
  const pending = useRef<Available | null>(null);

  const check = async (manual: boolean): Promise<UpdateState> => {
    if (manual) setState({ kind: 'checking' });
    const result = await checkForUpdate();
    // The silent check leaves no trace of a failure.
    if (!manual && result.kind === 'error') {
      setState({ kind: 'idle' });
      return result;
    }
    setState(result);
    if (result.kind === 'available') {
      pending.current = result;
      setDismissed(false);
    } else {
      pending.current = null;
    }
    return result;
  };

  const start = async () => {
    const update = pending.current;
    if (!update) return;
    const { version } = update;
    setState({ kind: 'downloading', version, progress: 0 });
    setProgress(0);
    try {
      await installUpdate(update.update, (p) => {
        setProgress(p);
        setState({ kind: 'downloading', version, progress: p });
      });
    } catch (reason) {
      setState({ kind: 'error', message: errorMessage(reason, '更新失败') });
    }
  };

  const latestCheck = useLatest(check);
  useEffect(() => {
    if (!IS_DESKTOP) return;
    const timer = setTimeout(() => void latestCheck.current(false), SILENT_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  return {
    state,
    /** The release on offer, while there is one. */
    available: state.kind === 'available' ? state : null,
    dismissed,
    progress,
    /** What the settings panel says under its update row. */
    message: messageOf(state),
    check,
    start,
    dismiss: () => setDismissed(true),
  };
}

function messageOf(state: UpdateState): string | undefined {
  switch (state.kind) {
    case 'upToDate': return '已是最新版本';
    case 'available': return `发现新版本 v${state.version}`;
    case 'error': return state.message;
    case 'downloading': return `下载中 ${Math.round(state.progress * 100)}%`;
    default: return undefined;
  }
}
