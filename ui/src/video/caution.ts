// Texts of the caution banner shown over a video with burned-in web addresses.

import type { CautionScanResult } from '../types';

/** How many hosts the banner names; the rest are left out to keep it short. */
const HOSTS_SHOWN = 2;

export function cautionTitle(caution: CautionScanResult): string {
  return caution.urls.length > 0 ? '片中含有网址水印' : '网盘目录中的视频';
}

export function cautionParagraph(caution: CautionScanResult): string {
  const reassurance = 'Tolvia只在本地播放，不会打开网页，这个文件也不是木马。';
  const hosts =
    caution.urls.length > 0
      ? ` 画面里出现了 ${caution.urls.slice(0, HOSTS_SHOWN).join('、')}。请不要点击或访问。`
      : '';
  const popups = caution.fromDownloader
    ? ' 若浏览器仍自己弹出，多半是网盘客户端广告。'
    : ' 若仍弹出网站，请检查是否还有其他播放器或下载软件在运行。';
  return reassurance + hosts + popups;
}
