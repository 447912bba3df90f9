// References to what the latest render holds, for listeners and callbacks made once.
import { useRef } from 'preact/hooks';

/** A reference whose `current` is `value` as of the latest render. */
export function useLatest<T>(value: T): { current: T } {
  const latest = useRef(value);
  latest.current = value;
  return latest;
}

/**
 * A function of fixed identity that always calls the `fn` of the latest render, so that memoised
 * components given it are rendered again only when their other inputs change.
 */
export function useStableCallback<A extends unknown[], R>(fn: (...args: A) => R): (...args: A) => R {
  const latest = useLatest(fn);
  const stable = useRef<((...args: A) => R) | null>(null);
  if (stable.current === null) stable.current = (...args: A) => latest.current(...args);
  return stable.current;
}
