// A toolbar button that shows an icon and names its action for assistive technology.
import type { JSX } from 'preact';

interface IconButtonProps {
  title: string;
  label: string;
  onClick: () => void;
  disabled?: boolean;
  active?: boolean;
  pressed?: boolean;
  expanded?: boolean;
  extraClass?: string;
  children: JSX.Element | (JSX.Element | false | null)[];
}

export function IconButton({ title, label, onClick, disabled, active, pressed, expanded, extraClass, children }: IconButtonProps) {
  let cls = 'icon-btn';
  if (active) cls += ' active';
  if (extraClass) cls += ` ${extraClass}`;
  return (
    <button
      type="button"
      class={cls}
      title={title}
      aria-label={label}
      aria-pressed={pressed}
      aria-expanded={expanded}
      disabled={disabled}
      onClick={onClick}
    >
      {children}
    </button>
  );
}
