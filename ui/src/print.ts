// Printing one picture through the webview's print dialog, from a hidden frame that holds only it.

const FRAME_STYLE = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;opacity:0;pointer-events:none;';
// The picture is at most as high as the body, which fills the page: WebKit resolves vh against the
// frame's own zero height even when printing, which would leave a blank page.
const PAGE_STYLE =
  '@page{margin:10mm}' +
  'html,body{margin:0;height:100%;background:#fff}' +
  'body{display:flex;align-items:center;justify-content:center}' +
  'img{max-width:100%;max-height:100%;object-fit:contain}';
/** Long enough for the print job to have taken the frame's content. */
const REMOVE_AFTER_MS = 1000;

export function printImage(source: string, title = 'Tolvia打印'): void {
  if (!source) return;
  const frame = document.createElement('iframe');
  frame.setAttribute('aria-hidden', 'true');
  frame.style.cssText = FRAME_STYLE;
  document.body.append(frame);
  const doc = frame.contentDocument;
  const win = frame.contentWindow;
  if (!doc || !win) {
    frame.remove();
    alert('无法创建打印视图');
    return;
  }
  doc.open();
  doc.write('<!DOCTYPE html><html><head></head><body></body></html>');
  doc.close();
  // The name that the print dialog and the print job show.
  doc.title = title;
  const style = doc.createElement('style');
  style.textContent = PAGE_STYLE;
  doc.head.append(style);
  const removeLater = () => setTimeout(() => frame.remove(), REMOVE_AFTER_MS);
  const img = doc.createElement('img');
  img.alt = title;
  img.onload = () => {
    try {
      win.focus();
      win.print();
    } catch {
      // The dialog could not be shown; nothing is left to do but tidy up.
    }
    removeLater();
  };
  img.onerror = () => {
    removeLater();
    alert('无法加载图片进行打印');
  };
  img.src = source;
  doc.body.append(img);
}
