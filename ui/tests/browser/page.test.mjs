// The built page in Chromium, in web-preview mode: pictures picked through the chooser.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pickFiles, startPreview, shot as shotOf } from './harness.mjs';

const KINDS = [
  ['big.png', ['-size', '4000x3000', 'gradient:#204080-#e0a040', '-fill', 'white', '-draw', 'circle 2000,1500 2000,1900'], '4000 × 3000'],
  ['photo.jpg', ['-size', '300x200', 'xc:#33aa77', '-fill', 'white', '-draw', 'rectangle 20,20 120,120'], '300 × 200'],
  ['tiny.gif', ['-size', '64x48', 'xc:orange'], '64 × 48'],
  ['paint.bmp', ['-size', '120x90', 'xc:purple'], '120 × 90'],
  ['sea.webp', ['-size', '200x150', 'xc:teal'], '200 × 150'],
];

let env, dir, page;
const files = (...names) => names.map((n) => join(dir, n));
const status = () => page.locator('.statusbar-left > span').allInnerTexts();
const waitStatus = (i, text) =>
  page.waitForFunction(([i, text]) => document.querySelectorAll('.statusbar-left > span')[i]?.textContent === text, [i, text]);
/** The scale at which a picture of this size fits the viewer area now. */
const fitScale = (w, h) =>
  page.evaluate(([w, h]) => {
    const area = document.querySelector('.stage-main');
    return Math.min(1, (area.clientWidth - 24) / w, (area.clientHeight - 24) / h);
  }, [w, h]);
const waitTitle = (title) => page.waitForFunction((t) => document.title === t, title);
const transform = () => page.locator('.viewer-image').evaluate((img) => img.style.transform);
const noScrollbars = () =>
  page.evaluate(() => {
    const el = document.scrollingElement;
    return el.scrollWidth <= el.clientWidth && el.scrollHeight <= el.clientHeight;
  });
const shot = (name) => shotOf(page, name);
async function fresh(settings) {
  await page.evaluate((s) => (s ? localStorage.setItem('tolvia.settings.v1', s) : localStorage.clear()), settings ?? null);
  await page.reload();
}

before(async () => {
  env = await startPreview('tolvia-pics-', (d) => {
    for (const [name, args] of KINDS) execFileSync('convert', [...args, join(d, name)]);
    writeFileSync(join(d, 'vector.svg'), '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="80"><rect width="100" height="80" fill="#c33"/></svg>');
    writeFileSync(join(d, 'notes.txt'), 'not a picture');
    writeFileSync(join(d, 'broken.jpg'), 'not a picture either');
    // A whole JPEG cut in half, and one cut just after the head of its first scan.
    execFileSync('convert', ['-size', '1200x800', 'plasma:', '-quality', '90', join(d, 'whole.jpg')]);
    const jpeg = readFileSync(join(d, 'whole.jpg'));
    writeFileSync(join(d, 'cut.jpg'), jpeg.subarray(0, jpeg.length >> 1));
    writeFileSync(join(d, 'head.jpg'), jpeg.subarray(0, jpeg.indexOf(Buffer.from([0xff, 0xda])) + 16));
  });
  ({ dir, page } = env);
});

after(() => env?.close());

describe('the page in the web preview', () => {
  it('starts empty, titled "Tolvia（网页预览）", with no scroll bars at either size', async () => {
    assert.equal(await page.title(), 'Tolvia（网页预览）');
    assert.equal(await page.locator('.preview-badge').innerText(), '网页预览模式 · 可调界面与缩放交互');
    assert.deepEqual((await status()).slice(0, 2), ['准备就绪', '未打开文件']);
    assert.ok(await noScrollbars());
    await shot('empty-1100x720');
    await page.setViewportSize({ width: 480, height: 320 });
    assert.ok(await noScrollbars());
    await shot('empty-480x320');
    await page.setViewportSize({ width: 1100, height: 720 });
  });

  it('browses picked pictures of several kinds in name order, with wrap-around', async () => {
    await pickFiles(page, files('tiny.gif', 'big.png', 'notes.txt', 'photo.jpg', 'vector.svg', 'paint.bmp', 'sea.webp'));
    await waitStatus(1, '1 / 6');
    await waitTitle('Tolvia - big.png');
    const order = ['big.png', 'paint.bmp', 'photo.jpg', 'sea.webp', 'tiny.gif', 'vector.svg'];
    const sizes = Object.fromEntries([...KINDS.map(([n, , s]) => [n, s]), ['vector.svg', '100 × 80']]);
    for (let k = 0; k < order.length; k++) {
      await waitStatus(0, order[k]);
      await waitStatus(3, sizes[order[k]]);
      assert.equal(await page.locator('.error-state').count(), 0);
      await page.keyboard.press('ArrowRight');
    }
    await waitStatus(1, '1 / 6');
    await page.keyboard.press('ArrowLeft');
    await waitStatus(1, '6 / 6');
    await waitTitle('Tolvia - vector.svg');
    await page.getByRole('button', { name: '下一张' }).click();
    await waitStatus(1, '1 / 6');
    await waitStatus(3, '4000 × 3000');
  });

  it('zooms by keys and wheel, rotates and fits', async () => {
    const fitted = await fitScale(4000, 3000);
    await waitStatus(2, `${Math.round(fitted * 100)}%`);
    // Through 25% and back below it, by keys and by the wheel.
    await page.keyboard.press('+');
    await waitStatus(2, '25%');
    await page.keyboard.press('+');
    await waitStatus(2, '28%');
    await page.keyboard.press('-');
    await waitStatus(2, '25%');
    await page.keyboard.press('-');
    await page.waitForFunction(() => document.querySelectorAll('.statusbar-left > span')[2].textContent !== '25%');
    await page.mouse.move(550, 360);
    await page.mouse.wheel(0, -100);
    await waitStatus(2, '25%');
    await page.mouse.wheel(0, -100);
    await waitStatus(2, '28%');
    await page.keyboard.press('1');
    await waitStatus(2, '100%');
    await page.keyboard.press('+');
    await waitStatus(2, '110%');
    await page.keyboard.press('=');
    await waitStatus(2, '121%');
    await page.keyboard.press('-');
    await waitStatus(2, '109%');
    await page.mouse.move(550, 360);
    await page.mouse.wheel(0, -100);
    await waitStatus(2, '120%');
    await page.keyboard.press('1');
    await page.mouse.wheel(0, 100);
    await waitStatus(2, '90%');
    // 0.9 × 1.1 = 0.99 snaps to 1.
    await page.mouse.wheel(0, -100);
    await waitStatus(2, '100%');
    await page.keyboard.press('0');
    await waitStatus(2, `${Math.round(fitted * 100)}%`);
    await page.keyboard.press('r');
    await waitStatus(4, '90°');
    assert.match(await transform(), /rotate\(90deg\)/);
    const turned = await fitScale(3000, 4000);
    await waitStatus(2, `${Math.round(turned * 100)}%`);
    await page.keyboard.press('Shift+R');
    await waitStatus(4, '0°');
    await page.getByRole('button', { name: '向左旋转' }).click();
    await waitStatus(4, '270°');
    await page.getByRole('button', { name: '适应窗口' }).click();
    await page.keyboard.press('Shift+R');
    await page.keyboard.press('Shift+R');
    await page.keyboard.press('Shift+R');
    await waitStatus(4, '0°');
  });

  it('pans by dragging the picture and moves the view through the bird\'s-eye map', async () => {
    await page.keyboard.press('1');
    await waitStatus(2, '100%');
    const map = page.locator('.overview-map-body');
    await map.waitFor();
    assert.match(await transform(), /translate3d\(0px, 0px, 0px\)/);
    await page.mouse.move(600, 300);
    await page.mouse.down();
    await page.mouse.move(650, 330, { steps: 3 });
    await page.mouse.up();
    assert.match(await transform(), /translate3d\(50px, 30px, 0px\)/);

    const box = await map.boundingBox();
    assert.deepEqual([Math.round(box.width), Math.round(box.height)], [160, 120]);
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    assert.match(await transform(), /translate3d\(0px, 0px, 0px\)/);
    await page.mouse.move(box.x, box.y, { steps: 4 });
    await page.mouse.up();
    assert.match(await transform(), /translate3d\(2000px, 1500px, 0px\)/);
    const rect = await page.locator('.overview-map-rect').evaluate((r) => [r.style.left, r.style.top]);
    assert.deepEqual(rect, ['0px', '0px']);
    await shot('map-1100x720');
    await page.keyboard.press('0');
  });

  it('a good picture after a broken one shows with Edit enabled, by key and by choosing again', async () => {
    const failed = page.locator('.error-state p');
    await pickFiles(page, files('broken.jpg', 'photo.jpg'));
    await failed.waitFor();
    assert.equal(await failed.innerText(), '无法加载图片，文件可能已损坏或不支持');
    await page.keyboard.press('ArrowRight');
    await waitStatus(3, '300 × 200');
    await page.locator('.viewer-image').waitFor();
    assert.equal(await page.locator('.error-state').count(), 0);
    assert.equal(await page.getByRole('button', { name: '编辑', exact: true }).isDisabled(), false);
    await page.keyboard.press('ArrowLeft');
    await failed.waitFor();
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: '重新选择' }).click()]);
    await chooser.setFiles(files('photo.jpg'));
    await waitStatus(1, '1 / 1');
    await page.locator('.viewer-image').waitFor();
    assert.equal(await page.locator('.error-state').count(), 0);
  });

  it('a cut JPEG shows the part that could be decoded; one with nothing to decode shows the error screen', async () => {
    await pickFiles(page, files('cut.jpg', 'head.jpg'));
    await waitStatus(3, '1200 × 800');
    await page.locator('.viewer-image').waitFor();
    assert.equal(await page.locator('.error-state').count(), 0);
    await page.keyboard.press('ArrowRight');
    await waitStatus(0, 'head.jpg');
    await page.locator('.error-state p').waitFor();
    assert.equal(await page.locator('.error-state p').innerText(), '无法加载图片，文件可能已损坏或不支持');
  });

  it('keeps only the rail window\'s rows in the DOM for 1,000 items', async () => {
    await fresh('{"showThumbnails":true}');
    const png = execFileSync('convert', ['-size', '8x6', 'xc:#4a8', 'png:-']);
    const many = Array.from({ length: 1000 }, (_, i) => ({
      name: `p${String(i).padStart(4, '0')}.png`,
      mimeType: 'image/png',
      buffer: png,
    }));
    await pickFiles(page, many);
    await waitStatus(1, '1 / 1000');
    assert.equal(await page.locator('.thumb-rail-head').innerText(), '1000');
    const rows = () => page.locator('.thumb-item').evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));
    const height = await page.locator('.thumb-rail-scroll').evaluate((el) => el.clientHeight);
    const visible = Math.ceil(height / 72) + 16;
    await page.waitForFunction((n) => document.querySelectorAll('.thumb-item').length === n, visible);
    await page.locator('.thumb-rail-scroll').evaluate((el) => (el.scrollTop = 7200));
    await page.waitForFunction(() => document.querySelector('.thumb-item')?.getAttribute('aria-label') === '第 93 张：p0092.png');
    const drawn = await rows();
    assert.equal(drawn.length, visible);
    assert.equal(drawn.at(-1), `第 ${92 + visible} 张：p${String(91 + visible).padStart(4, '0')}.png`);
    assert.equal(await page.locator('.thumb-rail-window').evaluate((w) => w.style.transform), 'translateY(6624px)');
    await page.getByRole('button', { name: '第 100 张：p0099.png' }).click();
    await waitStatus(1, '100 / 1000');
    await page.keyboard.press('End');
    await page.keyboard.press('ArrowLeft');
    await waitStatus(1, '99 / 1000');
  });

  it('a list of 2 opened after scrolling the rail to the end of 60 shows its own rows and keeps the keys', async () => {
    const png = execFileSync('convert', ['-size', '8x6', 'xc:#48a', 'png:-']);
    const named = (n, prefix) =>
      Array.from({ length: n }, (_, i) => ({ name: `${prefix}${String(i).padStart(2, '0')}.png`, mimeType: 'image/png', buffer: png }));
    await pickFiles(page, named(60, 'long'));
    await waitStatus(1, '1 / 60');
    await page.keyboard.press('ArrowLeft');
    await waitStatus(1, '60 / 60');
    await page.locator('.thumb-rail-scroll').evaluate((el) => (el.scrollTop = el.scrollHeight));
    await page.waitForFunction(() => [...document.querySelectorAll('.thumb-item')].at(-1)?.title === 'long59.png');
    await pickFiles(page, named(2, 'short'));
    await waitStatus(1, '1 / 2');
    await page.waitForFunction(() => document.querySelectorAll('.thumb-item').length === 2);
    await page.keyboard.press('ArrowRight');
    await waitStatus(1, '2 / 2');
    assert.equal(await page.locator('.thumb-item.active').getAttribute('title'), 'short01.png');
  });

  it('settings come back from storage after a reload', async () => {
    await fresh('{"showThumbnails":true,"showOverview":false,"later":"kept"}');
    await page.locator('.thumb-rail').waitFor();
    await pickFiles(page, files('big.png'));
    await waitStatus(3, '4000 × 3000');
    await page.keyboard.press('1');
    await waitStatus(2, '100%');
    assert.equal(await page.locator('.overview-map').count(), 0);
    await page.reload();
    await page.locator('.thumb-rail').waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('tolvia.settings.v1')), '{"showThumbnails":true,"showOverview":false,"later":"kept"}');
    await fresh(null);
    assert.equal(await page.locator('.thumb-rail').count(), 0);
  });

  it('lays out at 1100 × 720 and 480 × 320 without scroll bars', async () => {
    await fresh('{"showThumbnails":true}');
    await pickFiles(page, files('big.png', 'photo.jpg', 'tiny.gif', 'paint.bmp', 'sea.webp', 'vector.svg'));
    await waitStatus(3, '4000 × 3000');
    assert.ok(await noScrollbars());
    await shot('pictures-1100x720');
    await page.setViewportSize({ width: 480, height: 320 });
    await waitStatus(2, `${Math.round((await fitScale(4000, 3000)) * 100)}%`);
    assert.ok(await noScrollbars());
    const gap = await page.locator('.toolbar-drag').evaluate((el) => el.getBoundingClientRect().width);
    assert.ok(gap >= 24, `drag gap ${gap}px`);
    const bar = await page.locator('.statusbar').boundingBox();
    assert.ok(bar.y + bar.height <= 320.5, 'the status bar stays in the window');
    await shot('pictures-480x320');
    await page.setViewportSize({ width: 1100, height: 720 });
  });
});
