// The page's icons: 24-unit line drawings stroked in the current text colour.
import type { ComponentChildren } from 'preact';

export interface IconProps {
  size?: number;
  class?: string;
}

export function IconBase({ size = 20, children, fill, class: cls }: IconProps & { children: ComponentChildren; fill?: string }) {
  return (
    <svg
      class={cls}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill={fill ?? 'none'}
      stroke="currentColor"
      stroke-width={1.7}
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {children}
    </svg>
  );
}

const icon = (d: string) => (props: IconProps) => (
  <IconBase {...props}>
    <path d={d} />
  </IconBase>
);

export const OpenIcon = icon('M3 7.5A1.5 1.5 0 0 1 4.5 6H9l2 2h8.5A1.5 1.5 0 0 1 21 9.5v8a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5zM12 17v-6M9.5 13.5 12 11l2.5 2.5');
export const ZoomInIcon = icon('M10.5 4a6.5 6.5 0 1 0 0 13 6.5 6.5 0 0 0 0-13zM20 20l-4.9-4.9M10.5 8v5M8 10.5h5');
export const ZoomOutIcon = icon('M10.5 4a6.5 6.5 0 1 0 0 13 6.5 6.5 0 0 0 0-13zM20 20l-4.9-4.9M8 10.5h5');
export const FitIcon = icon('M4 8V4h4M16 4h4v4M20 16v4h-4M8 20H4v-4M9.5 9.5h5v5h-5z');
export const ActualSizeIcon = icon('M4.5 5h15A1.5 1.5 0 0 1 21 6.5v11a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5v-11A1.5 1.5 0 0 1 4.5 5zM7.5 10 9 9v6M15 10l1.5-1v6M12 10.5v.01M12 13.5v.01');
export const PrevIcon = icon('M14.5 6 8.5 12l6 6');
export const NextIcon = icon('M9.5 6l6 6-6 6');
export const RotateRightIcon = icon('M19 12a7 7 0 1 1-2.05-4.95M19 4v4h-4');
export const RotateLeftIcon = icon('M5 12a7 7 0 1 0 2.05-4.95M5 4v4h4');
export const EnterFullscreenIcon = icon('M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5');
export const LeaveFullscreenIcon = icon('M9 4v5H4M20 9h-5V4M15 20v-5h5M4 15h5v5');
export const PinIcon = icon('M9 4h6l-1 5 3 3v2H7v-2l3-3zM12 14v6');
export const SearchIcon = icon('M10.5 4a6.5 6.5 0 1 0 0 13 6.5 6.5 0 0 0 0-13zM20 20l-4.9-4.9');
export const SettingsIcon = icon('M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6zM12 2.5v2.2M12 19.3v2.2M2.5 12h2.2M19.3 12h2.2M5.3 5.3l1.55 1.55M17.15 17.15l1.55 1.55M5.3 18.7l1.55-1.55M17.15 6.85l1.55-1.55');
export const PrintIcon = icon('M7 9V3.5h10V9M7 17H5a2 2 0 0 1-2-2v-4a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v4a2 2 0 0 1-2 2h-2M7 14h10v6.5H7z');
export const EditIcon = icon('M4 20h4L19 9a2.8 2.8 0 0 0-4-4L4 16zM13.5 6.5l4 4');

export function PlayIcon(props: IconProps) {
  return (
    <IconBase {...props} fill="currentColor">
      <path d="M8 5.5v13l10.5-6.5z" />
    </IconBase>
  );
}
