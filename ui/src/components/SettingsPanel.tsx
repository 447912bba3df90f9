// The settings card: the four switches, the update row and the credit line.
import type { JSX } from 'preact';
import type { ViewerSettings } from '../settings';
import { openLinkOutside } from '../shell';

type SettingKey = 'lockZoom' | 'showThumbnails' | 'showOverview' | 'crispDisplay';

const TOGGLES: readonly [SettingKey, string, string][] = [
  ['lockZoom', '锁定缩放比例', '翻页时，保持查看图片比例'],
  ['showThumbnails', '缩略图', '小图显示当前目录下的图片'],
  ['showOverview', '鸟瞰图', '看大图时快速定位图片查看区域'],
  ['crispDisplay', '锐利显示', '原尺寸/整数倍缩放时像素对齐，减少发虚'],
];

const MAKER = 'Tolvia';
const MAKER_SITE = 'https://tolvia.app/';
const MAKER_HOST = new URL(MAKER_SITE).host;

export interface SettingsPanelProps {
  open: boolean;
  settings: ViewerSettings;
  onChange: (next: ViewerSettings) => void;
  onClose: () => void;
  appVersion: string;
  updateChecking: boolean;
  updateMessage?: string;
  onCheckUpdate: () => void;
}

export function SettingsPanel(props: SettingsPanelProps) {
  const { settings, onChange, updateChecking, updateMessage } = props;
  if (!props.open) return null;
  return (
    <>
      <div class="settings-backdrop" role="presentation" onClick={props.onClose} />
      <div class="settings-panel" role="dialog" aria-label="设置" onClick={(e) => e.stopPropagation()}>
        <div class="settings-toggles">
          {TOGGLES.map(([key, title, description]) => (
            <SettingsRow
              key={key}
              title={title}
              description={description}
              checked={Boolean(settings[key])}
              onToggle={() => onChange({ ...settings, [key]: !settings[key] })}
            />
          ))}
        </div>
        <div class="settings-update">
          <div class="settings-row-text">
            <div class="settings-update-line">
              <span class="settings-row-title">软件更新</span>
              <span class="settings-row-desc">当前版本 v{props.appVersion}</span>
            </div>
            {updateMessage && <div class="settings-update-msg">{updateMessage}</div>}
          </div>
          <button type="button" class="settings-update-btn" disabled={updateChecking} onClick={props.onCheckUpdate}>
            {updateChecking ? '检查中…' : '检查更新'}
          </button>
        </div>
        <div class="settings-credit">
          <span>{MAKER}</span>
          <a href={MAKER_SITE} target="_blank" rel="noreferrer" onClick={(e) => openLinkOutside(e, MAKER_SITE)}>
            {MAKER_HOST}
          </a>
        </div>
      </div>
    </>
  );
}

export interface SettingsRowProps {
  title: string;
  description: string;
  checked: boolean;
  onToggle: () => void;
}

export function SettingsRow({ title, description, checked, onToggle }: SettingsRowProps) {
  const onKeyDown = (e: JSX.TargetedKeyboardEvent<HTMLDivElement>) => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    onToggle();
  };
  return (
    <div class="settings-row" role="button" tabIndex={0} onClick={onToggle} onKeyDown={onKeyDown}>
      <div class="settings-row-text">
        <div class="settings-row-title">{title}</div>
        <div class="settings-row-desc">{description}</div>
      </div>
      <span class={checked ? 'settings-switch on' : 'settings-switch'} role="switch" aria-checked={checked} aria-label={title}>
        <span class="settings-switch-thumb" />
      </span>
    </div>
  );
}
