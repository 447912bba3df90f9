// The page's last line of defence: a component that throws while rendering shows the error
// screen in its place instead of leaving a dead window.
import { Component, type ComponentChildren } from 'preact';

export const DISPLAY_FAULT = '显示出错，请切换到其他文件或重新选择';

export interface ErrorBoundaryProps {
  /** Another value in any place clears the fault and shows the children again. */
  resetKeys: unknown[];
  fallback: ComponentChildren;
  children: ComponentChildren;
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error(error);
  }

  componentDidUpdate(prev: ErrorBoundaryProps) {
    const keys = this.props.resetKeys;
    if (this.state.failed && (keys.length !== prev.resetKeys.length || keys.some((k, i) => k !== prev.resetKeys[i]))) {
      this.setState({ failed: false });
    }
  }

  render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}
