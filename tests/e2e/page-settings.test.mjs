// The settings panel, the update check and printing in the real program. Under the driver WebKit
// shows no print dialog and its print returns at once, so the dialog is seen in a program started
// without it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, readFile } from 'node:fs/promises';
import { inflateSync } from 'node:zlib';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { inPage, makeProfile, sleep, spawnProgram, startDisplay, startProgram, waitFor } from './harness.mjs';
import { makePicture } from './helpers/pictures.mjs';

let screen, files, picture, app;
before(async () => {
  screen = await startDisplay();
  files = await makeProfile();
  const dir = path.join(files.dir, 'pictures');
  await mkdir(dir);
  picture = await makePicture(path.join(dir, 'sunset.png'), 200, 150, 'gradient:#d04020-#2040d0');
  app = await startProgram(screen, { args: [picture] });
  await waitFor(
    async () => (await inPage(app.driver, () => document.querySelector('img.viewer-image')?.naturalWidth === 200)).value,
    { what: 'the picture' },
  );
});
after(async () => {
  await app?.stop();
  await screen?.stop();
  await files?.remove();
});

const query = (fn) => inPage(app.driver, fn).then((r) => r.value);
const click = async (css) => (await app.driver.findElement(By.css(css))).click();
const rowOf = (title) =>
  `.settings-row:nth-child(${['锁定缩放比例', '缩略图', '鸟瞰图', '锐利显示'].indexOf(title) + 1})`;
const windowsOf = async (pid) =>
  (await screen.xdotool('search', '--onlyvisible', '--pid', String(pid)).catch(() => '')).split('\n').filter(Boolean);

test('the panel opens by its button, the rail switch shows and hides the rail, and a manual check reports that it failed', async () => {
  // Past the silent check, which fails here without a trace.
  await waitFor(() => query(() => performance.now() > 4000), { what: 'the silent check' });
  await click('.toolbar-actions .icon-btn:last-child');
  await waitFor(() => query(() => document.querySelector('.settings-panel[role="dialog"]') !== null), { what: 'the panel' });
  assert.deepEqual(
    await query(() => [document.querySelector('.settings-update-msg'), document.querySelector('.update-banner'), document.querySelector('.thumb-rail')]),
    [null, null, null],
  );

  await click(rowOf('缩略图'));
  await waitFor(() => query(() => document.querySelector('.thumb-rail .thumb-item') !== null), { what: 'the rail' });
  assert.equal(await query(() => document.querySelector(`.settings-row:nth-child(2) [role="switch"]`).getAttribute('aria-checked')), 'true');
  await click(rowOf('缩略图'));
  await waitFor(() => query(() => document.querySelector('.thumb-rail') === null), { what: 'the rail to go' });

  await click('.settings-update-btn');
  const shown = await waitFor(() => query(() => document.querySelector('.settings-update-msg')?.textContent), { what: 'the message' });
  assert.equal(shown, '检查更新失败，请稍后重试');
  assert.equal(await query(() => document.querySelector('.settings-update-btn').disabled), false);
  assert.equal(await query(() => localStorage.getItem('tolvia.settings.v1')), '{"lockZoom":false,"showThumbnails":false,"showOverview":true,"crispDisplay":true}');

  await screen.xdotool('windowactivate', '--sync', app.window);
  await screen.xdotool('key', 'Escape');
  await waitFor(() => query(() => document.querySelector('.settings-panel') === null), { what: 'the panel to close' });
});

test('printing makes a hidden frame holding the picture and removes it afterwards', async () => {
  await query(() => {
    window.__frames = [];
    new MutationObserver((changes) => {
      for (const change of changes) {
        // Read a moment later: WebKit may report the frame while it is still being inserted.
        for (const node of change.addedNodes)
          if (node.tagName === 'IFRAME')
            setTimeout(() => {
              const img = node.contentDocument.querySelector('img');
              window.__frames.push(['added', node.contentDocument.title, img.src, img.naturalWidth, node.getAttribute('aria-hidden')]);
            }, 300);
        for (const node of change.removedNodes) if (node.tagName === 'IFRAME') window.__frames.push(['removed']);
      }
    }).observe(document.body, { childList: true });
  });
  const src = await query(() => document.querySelector('img.viewer-image').src);
  await click('.toolbar-actions .icon-btn:nth-child(2)');
  await waitFor(() => query(() => window.__frames.length === 2), { what: 'the frame to come and go' });
  assert.deepEqual(await query(() => window.__frames), [['added', 'sunset.png', src, 200, 'true'], ['removed']]);
  assert.equal(await query(() => document.querySelectorAll('iframe').length), 0);
});

test('without the driver, Ctrl+P opens the print dialog; Escape closes it, and printing to a file prints the picture fitted to one page', async () => {
  await app.stop();
  app = null;
  // The dialog's file printer writes output.pdf into the program's working folder.
  const out = path.join(files.dir, 'out');
  await mkdir(out);
  const tall = await makePicture(path.join(files.dir, 'pictures', 'tower.png'), 150, 2000, 'gradient:#d04020-#2040d0');
  const program = spawnProgram(screen, { args: [tall], profile: files, cwd: out });
  try {
    const pid = program.child.pid;
    const [main] = await waitFor(() => windowsOf(pid).then((w) => w.length === 1 && w), { what: 'the window' });
    await waitFor(async () => (await screen.xdotool('getwindowname', main)) === 'Tolvia - tower.png', { what: 'the picture' });
    const openDialog = async () => {
      await screen.xdotool('windowactivate', '--sync', main);
      await screen.xdotool('key', 'ctrl+p');
      const [dialog] = await waitFor(async () => {
        const added = (await windowsOf(pid)).filter((w) => w !== main);
        return added.length ? added : null;
      }, { what: 'the print dialog' });
      assert.equal(await screen.xdotool('getwindowname', dialog), 'Print');
      await screen.xdotool('windowactivate', '--sync', dialog);
      return dialog;
    };
    const closed = (dialog) => waitFor(async () => !(await windowsOf(pid)).includes(dialog), { what: 'the dialog to close' });

    let dialog = await openDialog();
    await screen.xdotool('key', 'Escape');
    await closed(dialog);
    assert.equal(existsSync(path.join(out, 'output.pdf')), false);

    // The page came back from its print call, and its frame goes a second later; then a second
    // print opens the dialog again.
    await sleep(1200);
    dialog = await openDialog();
    await screen.xdotool('key', 'Down');
    await screen.xdotool('key', 'Return');
    await closed(dialog);
    const pdf = await waitFor(async () => {
      const data = await readFile(path.join(out, 'output.pdf')).catch(() => null);
      return data && data.includes('%%EOF') ? data : null;
    }, { what: 'the printed file' });
    const { pages, images, placed } = readPdf(pdf);
    assert.equal(pages, 1);
    assert.deepEqual(images, [[150, 2000]]);
    // Drawn whole, as high as an A4 page's printable area allows, neither lost nor cut.
    assert.equal(placed.length, 1, JSON.stringify(placed));
    const [width, height] = placed[0];
    assert.ok(height > 700 && height < 842, `drawn ${width} × ${height} pt`);
    assert.ok(Math.abs(width / height - 150 / 2000) < 0.01, `drawn ${width} × ${height} pt`);
    assert.equal(program.child.exitCode, null);
  } finally {
    await program.stop();
  }
});

/** The page count, the images' pixel sizes and the sizes they are drawn at, from a cairo PDF. */
function readPdf(pdf) {
  const text = pdf.toString('latin1');
  const pages = Number(/\/Type \/Pages[^>]*?\/Count (\d+)/s.exec(text)?.[1] ?? /\/Count (\d+)/.exec(text)?.[1]);
  const images = [...text.matchAll(/\/Subtype \/Image\s*\/Width (\d+)\s*\/Height (\d+)/g)].map((m) => [Number(m[1]), Number(m[2])]);
  const placed = [];
  for (const m of text.matchAll(/stream\r?\n/g)) {
    const start = m.index + m[0].length;
    const body = pdf.subarray(start, text.indexOf('endstream', start));
    let content;
    try {
      content = inflateSync(body).toString('latin1');
    } catch {
      continue;
    }
    // An image is drawn by "a 0 0 d e f cm ... /Xn Do" after its transform is set.
    for (const d of content.matchAll(/([-\d.]+) 0 0 ([-\d.]+) [-\d.]+ [-\d.]+ cm\n(?:[^\n]*\n){0,3}?\/X\d+ Do/g))
      placed.push([Math.abs(Number(d[1])), Math.abs(Number(d[2]))]);
  }
  return { pages, images, placed };
}
