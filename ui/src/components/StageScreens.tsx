// What the viewer area shows with nothing open, and in place of media that cannot be shown.
import { IS_DESKTOP } from '../shell';

export function ErrorScreen({ message, onReselect }: { message: string; onReselect: () => void }) {
  return (
    <div class="error-state">
      <p>{message}</p>
      <button type="button" onClick={onReselect}>
        重新选择
      </button>
    </div>
  );
}

export function EmptyScreen({ onOpen }: { onOpen: () => void }) {
  return (
    <div class="empty-state">
      <h1>Tolvia</h1>
      <p>无广告、轻量本地看图与视频</p>
      {!IS_DESKTOP && <p class="preview-badge">网页预览模式 · 可调界面与缩放交互</p>}
      <button type="button" class="primary" onClick={onOpen}>
        打开文件
      </button>
      <p class="hint">
        {IS_DESKTOP ? '也可将图片或视频拖到窗口，或通过「打开方式」启动' : '网页预览请选择图片或视频；可在设置中开启右侧缩略图'}
      </p>
      <p class="shortcuts">快捷键：空格 播放/暂停 · ← → 快退/快进 · H 镜像 · F 全屏 · 双击顶栏最大化</p>
    </div>
  );
}
