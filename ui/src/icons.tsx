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
      <path d="M8.4 5.8v12.4L19 12 8.4 5.8Z" />
    </IconBase>
  );
}

// The picture editor's tools and actions.
export const CropIcon = icon('M7 3v12.5A1.5 1.5 0 0 0 8.5 17H21M3 7h12.5A1.5 1.5 0 0 1 17 8.5V21');
export const ResizeIcon = icon('M4 9.5A1.5 1.5 0 0 1 5.5 8h9A1.5 1.5 0 0 1 16 9.5v9a1.5 1.5 0 0 1-1.5 1.5h-9A1.5 1.5 0 0 1 4 18.5zM8 5.5A1.5 1.5 0 0 1 9.5 4h9A1.5 1.5 0 0 1 20 5.5v9a1.5 1.5 0 0 1-1.5 1.5h-9A1.5 1.5 0 0 1 8 14.5z');
export const TextIcon = icon('M5 6.5V4.5h14v2M12 4.5V20M9 20h6');
export const EraseIcon = icon('M4 20.5h16M9 17.5 4.9 13.4a1.5 1.5 0 0 1 0-2.1l6.4-6.4a1.5 1.5 0 0 1 2.1 0l4.7 4.7a1.5 1.5 0 0 1 0 2.1l-5.8 5.8zM8.1 8.1l7.3 7.3');
export const FilterIcon = icon('M12 3.5a5 5 0 1 0 0 10 5 5 0 1 0 0-10zM8.5 9.5a5 5 0 1 0 0 10 5 5 0 1 0 0-10zM15.5 9.5a5 5 0 1 0 0 10 5 5 0 1 0 0-10z');
export const CompressIcon = icon('M3 7.5c2-2 4-2 6 0s4 2 6 0 4-2 6 0M12 11v9M8.5 16.5 12 20l3.5-3.5');
export const UndoIcon = icon('M9 14 4 9l5-5M4 9h10.5a5.5 5.5 0 0 1 0 11H11');
export const SaveIcon = icon('M5 4h11l4 4v11a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1zM8 4v5h7V4M7 20v-6h10v6');
