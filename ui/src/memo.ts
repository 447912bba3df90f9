// Components that are rendered again only when one of their inputs changed.
// (The compatibility layer's `memo` is not used: importing it also changes how `onChange` of
// inputs is bound, for the whole page.)
import { Component, h, type FunctionComponent } from 'preact';

function differs(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  for (const key in a) if (!(key in b)) return true;
  for (const key in b) if (a[key] !== b[key]) return true;
  return false;
}

/** `render` as a component that skips a render whose inputs are all the same as the last one's. */
export function memo<P extends object>(render: FunctionComponent<P>): FunctionComponent<P> {
  class Memo extends Component<P> {
    shouldComponentUpdate(next: P) {
      return differs(this.props as Record<string, unknown>, next as Record<string, unknown>);
    }
    render() {
      return h(render, this.props);
    }
  }
  return Memo as unknown as FunctionComponent<P>;
}
