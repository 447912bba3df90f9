// The banner that offers a newer release, and shows the download's progress while it runs.

export interface UpdateBannerProps {
  version: string;
  busy?: boolean;
  progress?: number;
  onUpdate: () => void;
  onDismiss: () => void;
}

export function UpdateBanner({ version, busy = false, progress = 0, onUpdate, onDismiss }: UpdateBannerProps) {
  return (
    <div class="update-banner" role="status">
      <span class="update-banner-text">
        {busy ? `正在更新到 v${version}… ${Math.round(progress * 100)}%` : `发现新版本 v${version}`}
      </span>
      <div class="update-banner-actions">
        {!busy && (
          <button type="button" class="update-banner-btn" onClick={onUpdate}>
            立即更新
          </button>
        )}
        <button type="button" class="update-banner-btn ghost" disabled={busy} onClick={onDismiss}>
          稍后
        </button>
      </div>
    </div>
  );
}
