// Callbacks whose identity stays the same across renders, so that memoised components given
// them are rendered again only when their other inputs change.
import { useRef } from 'preact/hooks';

/** A function of fixed identity that always calls the `fn` of the latest render. */
export function useStableCallback<A extends unknown[], R>(fn: (...args: A) => R): (...args: A) => R {
  const latest = useRef(fn);
  latest.current = fn;
  const stable = useRef<((...args: A) => R) | null>(null);
  if (stable.current === null) stable.current = (...args: A) => latest.current(...args);
  return stable.current;
}
