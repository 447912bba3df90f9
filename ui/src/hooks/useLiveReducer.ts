// A reducer whose state the handlers read back at once: an action that takes several steps sees
// each step's result before the page is rendered again.
import { useRef, useState } from 'preact/hooks';

export function useLiveReducer<S, A>(
  reduce: (state: S, action: A) => S,
  initial: S,
): [{ readonly current: S }, (action: A) => void] {
  const state = useRef(initial);
  const [, setRenders] = useState(0);
  const dispatch = useRef((action: A) => {
    const next = reduce(state.current, action);
    if (next === state.current) return;
    state.current = next;
    setRenders((n) => n + 1);
  });
  return [state, dispatch.current];
}
