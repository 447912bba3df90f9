// The picture editor in Chromium's real 2-D canvas, in the web preview, where saving is a download.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { pickFiles, startPreview, shot } from './harness.mjs';

// 300 × 200: red left half, blue right half, a lime 10 × 10 square in the top-left corner.
const FIXTURE = ['-size', '300x200', 'xc:red', '-fill', 'blue', '-draw', 'rectangle 150,0 299,199', '-fill', 'lime', '-draw', 'rectangle 0,0 9,9'];

let env, page;
const meta = () => page.locator('.edit-panel-meta').innerText();
const waitMeta = (text) => page.waitForFunction((t) => document.querySelector('.edit-panel-meta')?.textContent === t, text);
const tool = (label) => page.locator('.edit-tool-btn', { hasText: label }).click();
const button = (name) => page.getByRole('button', { name, exact: true });

/** The picture's pixel at (x, y): the display canvas holds it at full resolution. */
const pixel = (x, y) =>
  page.evaluate(([x, y]) => [...document.querySelector('.edit-canvas').getContext('2d').getImageData(x, y, 1, 1).data], [x, y]);
const digest = () =>
  page.evaluate(async () => {
    const c = document.querySelector('.edit-canvas');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', data));
    return `${c.width}x${c.height}:${[...hash].map((b) => b.toString(16).padStart(2, '0')).join('')}`;
  });
/** Where a picture point lies on screen. */
async function screenPoint(x, y) {
  const box = await page.locator('.edit-canvas').boundingBox();
  const [w, h] = (await meta()).split(' × ').map(Number);
  return [box.x + (x / w) * box.width, box.y + (y / h) * box.height];
}
async function drag(from, to) {
  await page.mouse.move(...(await screenPoint(...from)));
  await page.mouse.down();
  await page.mouse.move(...(await screenPoint(...to)), { steps: 5 });
  await page.mouse.up();
}
/** Saves through the given button and decodes the download: its name, format, size and one pixel. */
async function saveAs(buttonName, probe) {
  const [download] = await Promise.all([page.waitForEvent('download'), button(buttonName).click()]);
  const file = join(env.dir, download.suggestedFilename());
  await download.saveAs(file);
  const [format, width, height, colour] = execFileSync('convert', [file, '-format', `%m %w %h %[pixel:p{${probe}}]`, 'info:'])
    .toString()
    .split(' ');
  return { name: download.suggestedFilename(), format, width: Number(width), height: Number(height), colour };
}

before(async () => {
  env = await startPreview('tolvia-edit-', (d) => {
    execFileSync('convert', [...FIXTURE, join(d, 'pic.png')]);
    execFileSync('convert', ['-size', '1000x600', 'gradient:#802040-#40a0e0', join(d, 'wide.png')]);
  });
  page = env.page;
  await pickFiles(page, [join(env.dir, 'pic.png')]);
  await page.waitForSelector('.viewer-image');
  await page.getByRole('button', { name: '编辑', exact: true }).click();
  await waitMeta('300 × 200');
});

after(() => env?.close());

describe('the picture editor', () => {
  it('replaces the stage and the status bar, starting in the crop tool', async () => {
    assert.equal(await page.locator('.statusbar').count(), 0);
    assert.equal(await page.locator('.edit-tool-btn.active').innerText(), '裁剪旋转');
    assert.deepEqual(await pixel(5, 5), [0, 255, 0, 255]);
    assert.ok(await button('撤销').isDisabled());
    await shot(page, 'editor-crop');
  });

  it('rotates pixel-exactly: right turns 300 × 200 into 200 × 300, left turns it back', async () => {
    const before = await digest();
    await button('向右旋转').click();
    await waitMeta('200 × 300');
    // Clockwise: the top-left corner goes to the top-right.
    assert.deepEqual(await pixel(195, 5), [0, 255, 0, 255]);
    assert.deepEqual(await pixel(100, 250), [0, 0, 255, 255]);
    await button('向左旋转').click();
    await waitMeta('300 × 200');
    assert.equal(await digest(), before);
    await button('撤销').click();
    await button('撤销').click();
    await waitMeta('300 × 200');
    assert.ok(await button('撤销').isDisabled());
  });

  it('crops a selection dragged past the left edge from x = 0 with the whole dragged width', async () => {
    await drag([100, 50], [-50, 150]);
    const rect = await page.locator('.edit-crop-rect').boundingBox();
    assert.ok(rect.width > 0);
    await button('应用裁剪').click();
    await waitMeta('150 × 100');
    assert.deepEqual(await pixel(0, 0), [255, 0, 0, 255]);
    assert.equal(await page.locator('.edit-crop-rect').count(), 0);
    // A one-pixel-high selection cannot be applied.
    await drag([10, 10], [60, 10.4]);
    assert.ok(await button('应用裁剪').isDisabled());
    // Escape clears the selection before it would leave the editor.
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.image-editor').count(), 1);
    await button('撤销').click();
    await waitMeta('300 × 200');
  });

  it('resizes with the ratio locked', async () => {
    await tool('修改尺寸');
    const width = page.getByLabel('宽度');
    const height = page.getByLabel('高度');
    // Emptied, the field shows the 1 in force (also when it was 1 already), selected, so that
    // the number typed next replaces it.
    for (let round = 0; round < 2; round++) {
      await width.press('Control+a');
      await width.press('Backspace');
      assert.equal(await width.inputValue(), '1');
      assert.equal(await height.inputValue(), '1');
    }
    await width.pressSequentially('90');
    assert.equal(await width.inputValue(), '90');
    assert.equal(await height.inputValue(), '60');
    await width.fill('150');
    assert.equal(await height.inputValue(), '100');
    await button('应用尺寸').click();
    await waitMeta('150 × 100');
    await button('撤销').click();
    await waitMeta('300 × 200');
  });

  it('draws typed text into the picture when the tool changes', async () => {
    await tool('添加文字');
    await page.mouse.dblclick(...(await screenPoint(160, 60)));
    const field = page.locator('.edit-inline-text');
    await field.waitFor();
    await page.getByLabel('颜色').fill('#ffff00');
    await field.fill('Tolvia');
    await shot(page, 'editor-text');
    await page.keyboard.press('Enter');
    const layer = page.locator('.edit-text-layer', { hasText: 'Tolvia' });
    await layer.waitFor();
    // Dragged by 30 × 20 picture pixels; a press without a move would only select it again.
    const at = () => page.locator('.edit-text-wrap').evaluate((el) => [parseFloat(el.style.left), parseFloat(el.style.top)]);
    const [x0, y0] = await at();
    const box = await layer.boundingBox();
    await page.mouse.move(box.x + 5, box.y + 5);
    await page.mouse.down();
    await page.mouse.move(box.x + 35, box.y + 25, { steps: 4 });
    await page.mouse.up();
    const [x1, y1] = await at();
    assert.ok(Math.abs(x1 - x0 - 30) < 0.01 && Math.abs(y1 - y0 - 20) < 0.01, `moved to ${x1}, ${y1} from ${x0}, ${y0}`);
    await page.locator('.edit-text-layer').click();
    await page.locator('.edit-inline-text').waitFor();
    await page.keyboard.press('Escape');
    await layer.waitFor();
    const blue = await digest();
    await tool('涂抹消除');
    assert.equal(await page.locator('.edit-text-wrap').count(), 0);
    assert.notEqual(await digest(), blue);
    const yellow = await page.evaluate(() => {
      const d = document.querySelector('.edit-canvas').getContext('2d').getImageData(190, 80, 80, 40).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] > 200 && d[i + 1] > 200 && d[i + 2] < 80) n++;
      return n;
    });
    assert.ok(yellow > 20, `${yellow} yellow pixels`);
  });

  it('erases to transparency; PNG keeps it, JPEG turns it white', async () => {
    await page.mouse.click(...(await screenPoint(40, 100)));
    assert.equal((await pixel(40, 100))[3], 0);
    assert.equal((await pixel(60, 100))[3], 255);
    const png = await saveAs('另存为', '40,100');
    assert.deepEqual([png.name, png.format, png.width, png.height], ['pic-edit.png', 'PNG', 300, 200]);
    assert.match(png.colour, /^srgba\(\d+,\d+,\d+,0\)$/);
    // Saved: nothing is left to undo.
    assert.ok(await button('撤销').isDisabled());

    await tool('图片压缩');
    assert.equal(await page.getByLabel('格式').inputValue(), 'image/jpeg');
    await page.waitForFunction(() => /预估：[\d.]+ (B|KB)/.test(document.querySelector('.edit-float-panel').textContent));
    await shot(page, 'editor-compress');
    const jpg = await saveAs('压缩并另存为', '40,100');
    assert.deepEqual([jpg.name, jpg.format, jpg.width, jpg.height], ['pic-edit.jpg', 'JPEG', 300, 200]);
    const [r, g, b] = jpg.colour.match(/\d+/g).map(Number);
    assert.ok(r > 245 && g > 245 && b > 245, jpg.colour);
    await page.getByLabel('格式').selectOption('image/webp');
    const webp = await saveAs('另存为', '40,100');
    assert.deepEqual([webp.name, webp.format], ['pic-edit.webp', 'WEBP']);
    assert.match(webp.colour, /,0\)$/);
  });

  it('filters from the picture the tool opened with: gray, sepia, then the original, with one undo entry', async () => {
    await tool('色彩滤镜');
    const opened = await digest();
    await button('灰度').click();
    // 0.299 × 255 = 76.2 for the red half.
    assert.deepEqual(await pixel(100, 150), [76, 76, 76, 255]);
    await button('怀旧').click();
    // From red: 0.393, 0.349, 0.272 × 255.
    assert.deepEqual(await pixel(100, 150), [100, 89, 69, 255]);
    await button('原图').click();
    assert.equal(await digest(), opened);
    // Back at the original, the next filter takes an entry of its own.
    await button('对比增强').click();
    await button('撤销').click();
    assert.equal(await digest(), opened);
    await button('撤销').click();
    assert.equal(await digest(), opened);
    assert.ok(await button('撤销').isDisabled());
  });

  it('asks before leaving with unsaved changes, and stays when refused', async () => {
    await button('冷色').click();
    page.once('dialog', (d) => {
      assert.equal(d.message(), '有未保存的修改，确定退出编辑？');
      void d.dismiss();
    });
    await button('退出编辑').click();
    assert.equal(await page.locator('.image-editor').count(), 1);
    page.once('dialog', (d) => void d.accept());
    await page.keyboard.press('Escape');
    await page.locator('.viewer-image').waitFor();
    assert.equal(await page.locator('.statusbar').count(), 1);
  });

  it('a canvas larger than its area scrolls to each of its edges', async () => {
    await pickFiles(page, [join(env.dir, 'wide.png')]);
    await page.waitForSelector('.viewer-image');
    await page.getByRole('button', { name: '编辑', exact: true }).click();
    await waitMeta('1000 × 600');
    for (const [width, height] of [[600, 400], [480, 320]]) {
      await page.setViewportSize({ width, height });
      // Scrolled to each corner, the stage's edges there lie inside the area.
      const edges = await page.locator('.edit-canvas-wrap').evaluate((wrap) => {
        const stage = wrap.querySelector('.edit-canvas-stage');
        const at = (left, top) => {
          wrap.scrollTo(left, top);
          const a = wrap.getBoundingClientRect();
          const s = stage.getBoundingClientRect();
          return { left: s.left - a.left, top: s.top - a.top, right: a.left + wrap.clientWidth - s.right, bottom: a.top + wrap.clientHeight - s.bottom };
        };
        const start = at(0, 0);
        const end = at(wrap.scrollWidth, wrap.scrollHeight);
        return { overflows: wrap.scrollWidth > wrap.clientWidth && wrap.scrollHeight > wrap.clientHeight, left: start.left, top: start.top, right: end.right, bottom: end.bottom };
      });
      assert.ok(edges.overflows, `${width} × ${height}: the canvas overflows its area`);
      for (const side of ['left', 'top', 'right', 'bottom']) assert.ok(edges[side] >= -0.5, `${width} × ${height}: the ${side} edge is out of reach by ${-edges[side]} px`);
    }
    await shot(page, 'editor-scrolled-480x320');
    await page.setViewportSize({ width: 1100, height: 720 });
  });
});
