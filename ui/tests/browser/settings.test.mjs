// The built page in Chromium: the settings panel, the update row in the web preview, the
// related-image search box and printing through the hidden frame.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { pickFiles, shot, startPreview } from './harness.mjs';

let env, page;
const row = (title) => page.locator('.settings-row').filter({ has: page.locator('.settings-row-title', { hasText: title }) });
const switchOf = (title) => row(title).getByRole('switch');
const settingsButton = () => page.locator('.toolbar-actions .icon-btn').last();
const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('tolvia.settings.v1')));
const waitStatus = (i, text) =>
  page.waitForFunction(([i, text]) => document.querySelectorAll('.statusbar-left > span')[i]?.textContent === text, [i, text]);
const frames = () => page.locator('iframe').count();

before(async () => {
  env = await startPreview('tolvia-settings-', (d) => {
    execFileSync('convert', ['-size', '3000x2000', 'gradient:#204080-#e0a040', join(d, 'big.png')]);
    execFileSync('convert', ['-size', '320x240', 'xc:#33aa77', join(d, 'small.png')]);
  });
  ({ page } = env);
  await pickFiles(page, [join(env.dir, 'big.png'), join(env.dir, 'small.png')]);
  await waitStatus(3, '3000 × 2000');
});

after(() => env?.close());

describe('settings, updates, search and printing in the web preview', () => {
  it('the switches change the view at once, leave the panel open and are kept after a reload', { timeout: 60_000 }, async () => {
    await page.keyboard.press('1');
    await page.locator('.overview-map').waitFor();
    assert.equal(await page.locator('.thumb-rail').count(), 0);

    await settingsButton().click();
    const panel = page.getByRole('dialog', { name: '设置' });
    await panel.waitFor();
    assert.equal(await settingsButton().getAttribute('aria-expanded'), 'true');
    assert.deepEqual(await page.locator('.settings-row .settings-row-title').allInnerTexts(), ['锁定缩放比例', '缩略图', '鸟瞰图', '锐利显示']);

    await row('缩略图').click();
    await page.locator('.thumb-rail').waitFor();
    await row('鸟瞰图').click();
    await page.locator('.overview-map').waitFor({ state: 'detached' });
    assert.ok(await panel.isVisible());
    assert.equal(await switchOf('缩略图').getAttribute('aria-checked'), 'true');
    assert.equal(await switchOf('鸟瞰图').getAttribute('aria-checked'), 'false');
    assert.deepEqual(await stored(), { lockZoom: false, showThumbnails: true, showOverview: false, crispDisplay: true });
    // The card stays white on the dark page and inside the window.
    const card = await panel.evaluate((el) => ({ bg: getComputedStyle(el).backgroundColor, right: el.getBoundingClientRect().right }));
    assert.equal(card.bg, 'rgb(255, 255, 255)');
    assert.ok(card.right <= 1100 - 12, JSON.stringify(card));
    await shot(page, 'settings-panel');

    // A click outside the card closes it; "," opens it again and Escape closes it.
    await page.mouse.click(900, 600);
    await panel.waitFor({ state: 'detached' });
    await page.keyboard.press(',');
    await panel.waitFor();
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });

    await page.reload();
    await page.locator('.thumb-rail').waitFor();
    await settingsButton().click();
    assert.equal(await switchOf('缩略图').getAttribute('aria-checked'), 'true');
    assert.equal(await switchOf('鸟瞰图').getAttribute('aria-checked'), 'false');
    // Back to the defaults by the keyboard: the rows are buttons in the tab order.
    await row('缩略图').focus();
    await page.keyboard.press('Space');
    await row('鸟瞰图').focus();
    await page.keyboard.press('Enter');
    await page.locator('.thumb-rail').waitFor({ state: 'detached' });
    assert.deepEqual(await stored(), { lockZoom: false, showThumbnails: false, showOverview: true, crispDisplay: true });
    await page.keyboard.press('Escape');
    await pickFiles(page, [join(env.dir, 'big.png'), join(env.dir, 'small.png')]);
    await waitStatus(3, '3000 × 2000');
  });

  it('the update row says that the preview cannot update; the credit link opens its own tab', { timeout: 60_000 }, async () => {
    await settingsButton().click();
    assert.equal(await page.locator('.settings-update-line').textContent(), '软件更新当前版本 v0.2.2');
    await page.getByRole('button', { name: '检查更新' }).click();
    assert.equal(await page.locator('.settings-update-msg').innerText(), '网页预览模式不支持更新，请使用桌面版');
    assert.equal(await page.locator('.update-banner').count(), 0);

    await page.context().route('https://tolvia.app/**', (route) => route.fulfill({ contentType: 'text/html', body: '<title>site</title>' }));
    const [tab] = await Promise.all([page.context().waitForEvent('page'), page.locator('.settings-credit a').click()]);
    await tab.waitForLoadState();
    assert.equal(tab.url(), 'https://tolvia.app/');
    assert.equal(await tab.evaluate(() => window.opener), null);
    await tab.close();
    assert.ok(await page.getByRole('dialog', { name: '设置' }).isVisible());
    await page.keyboard.press('Escape');
  });

  it('the search box: blank does nothing, a query shows the hint, typing hides it', { timeout: 60_000 }, async () => {
    const input = page.getByRole('searchbox', { name: '搜索相关图' });
    const button = page.locator('.toolbar-search-btn');
    await input.fill('   ');
    assert.ok(await button.isDisabled());
    await input.press('Enter');
    assert.equal(await page.locator('.search-hint').count(), 0);
    // Keys typed into the box are the box's.
    await input.fill('cat,');
    assert.equal(await page.locator('.settings-panel').count(), 0);
    await input.press('Enter');
    const hint = page.locator('.search-hint');
    assert.equal(await hint.innerText(), '暂无结果（API 接入后将在此展示相关图）');
    assert.equal(await hint.evaluate((el) => getComputedStyle(el).pointerEvents), 'none');
    await shot(page, 'search-hint');
    await input.press('Backspace');
    await hint.waitFor({ state: 'detached' });
    await input.fill('');
  });

  it('in the smallest window the search box and the drag gap keep their widths and the card fits', { timeout: 60_000 }, async () => {
    await page.setViewportSize({ width: 480, height: 320 });
    try {
      await settingsButton().click();
      const sizes = await page.evaluate(() => {
        const width = (css) => document.querySelector(css).getBoundingClientRect().width;
        const el = document.scrollingElement;
        return {
          search: width('.toolbar-search'),
          drag: width('.toolbar-drag'),
          card: document.querySelector('.settings-panel').getBoundingClientRect().right,
          scrolls: el.scrollWidth > el.clientWidth || el.scrollHeight > el.clientHeight,
        };
      });
      assert.ok(sizes.search >= 180 && sizes.drag >= 24 && sizes.card <= 480 && !sizes.scrolls, JSON.stringify(sizes));
      await shot(page, 'settings-480x320');
      // The card ends inside the window and scrolls by itself to its last rows, which then work.
      const card = await page.locator('.settings-panel').boundingBox();
      assert.ok(card.y + card.height <= 320, `the card ends at ${card.y + card.height} px`);
      for (const last of [page.getByRole('button', { name: '检查更新' }), page.locator('.settings-credit a')]) {
        await last.scrollIntoViewIfNeeded();
        const box = await last.boundingBox();
        assert.ok(box.y >= card.y && box.y + box.height <= card.y + card.height, `${JSON.stringify(box)} lies outside the card`);
      }
      assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop), 0);
      await page.getByRole('button', { name: '检查更新' }).click();
      await page.locator('.settings-update-msg').waitFor();
      await page.keyboard.press('Escape');
    } finally {
      await page.setViewportSize({ width: 1100, height: 720 });
    }
  });

  it('prints the picture from a hidden frame that is gone a second later', { timeout: 60_000 }, async () => {
    // Headless Chromium's print would not come back by itself: each print frame gets a print that
    // records what the frame holds at that moment.
    await page.evaluate(() => {
      window.__printed = [];
      new MutationObserver((changes) => {
        for (const change of changes)
          for (const node of change.addedNodes) {
            if (node.tagName !== 'IFRAME') continue;
            node.contentWindow.print = () => {
              const doc = node.contentDocument;
              const img = doc.querySelector('img');
              const box = node.getBoundingClientRect();
              window.__printed.push({
                title: doc.title,
                alt: img.alt,
                src: img.src,
                loaded: img.complete && img.naturalWidth === 3000,
                hidden: node.getAttribute('aria-hidden'),
                box: [box.width, box.height],
                focused: doc.hasFocus(),
              });
            };
          }
      }).observe(document.body, { childList: true });
    });
    const src = await page.locator('.viewer-image').getAttribute('src');
    await page.getByRole('button', { name: '打印' }).click();
    await page.waitForFunction(() => window.__printed.length === 1);
    const [printed] = await page.evaluate(() => window.__printed);
    assert.deepEqual(printed, { title: 'big.png', alt: 'big.png', src, loaded: true, hidden: 'true', box: [0, 0], focused: true });
    await page.waitForFunction(() => document.querySelectorAll('iframe').length === 0);

    // A picture that cannot be loaded any more is reported, and its frame goes all the same.
    await page.evaluate((url) => URL.revokeObjectURL(url), src);
    // The alert is taken as it opens: while it is open the page answers no key, so a key press
    // that the failed load overtakes would not come back until the alert is closed.
    const alerted = new Promise((seen) =>
      page.once('dialog', async (alert) => {
        seen([alert.type(), alert.message()]);
        await alert.accept();
      }),
    );
    await page.keyboard.press('Control+p');
    assert.deepEqual(await alerted, ['alert', '无法加载图片进行打印']);
    await page.waitForFunction(() => document.querySelectorAll('iframe').length === 0);
    assert.equal(await page.evaluate(() => window.__printed.length), 1);
    assert.equal(await frames(), 0);
  });
});

