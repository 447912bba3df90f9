// The page in the real program: which command-line argument it opens, a large
// native preview, and the toolbar's window-drag areas.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { inPage, makeProfile, sleep, startDisplay, startProgram, waitFor } from './harness.mjs';
import { makeNoiseTiff, makePicture } from './helpers/pictures.mjs';

let screen, files, dir, app;
before(async () => {
  screen = await startDisplay();
  files = await makeProfile();
  dir = path.join(files.dir, 'folder');
  await mkdir(dir);
  await makePicture(path.join(dir, 'first.png'), 30, 20, '#c03030');
  await makePicture(path.join(dir, 'second.jpg'), 60, 40, '#3030c0');
  // 16 MP of noise: its PNG preview, as a data URL, is longer than the webview loads.
  await makeNoiseTiff(path.join(dir, 'third.tif'), 4000, 4000);
  await writeFile(path.join(dir, 'readme.txt'), 'text\n');
  // A text file, a missing picture and an option before the picture to open.
  app = await startProgram(screen, {
    args: [path.join(dir, 'readme.txt'), path.join(dir, 'gone.png'), '--verbose', path.join(dir, 'second.jpg')],
  });
});
after(async () => {
  await app?.stop();
  await screen?.stop();
  await files?.remove();
});

test('arguments that are no media file on disk are skipped: the next picture opens', async () => {
  const seen = await waitFor(
    async () => {
      const title = await screen.xdotool('getwindowname', app.window);
      const { value } = await inPage(app.driver, () => ({
        file: document.querySelector('.status-file')?.textContent,
        position: document.querySelector('.statusbar-left .status-meta')?.textContent,
        error: document.querySelector('.error-state')?.textContent ?? null,
        loaded: document.querySelector('img.viewer-image')?.naturalWidth ?? 0,
      }));
      return title !== 'Tolvia' && value.loaded ? { title, ...value } : null;
    },
    { what: 'the opened picture' },
  );
  assert.deepEqual(seen, { title: 'Tolvia - second.jpg', file: 'second.jpg', position: '2 / 3', error: null, loaded: 60 });
});

test('a TIFF whose preview is too long for a data URL still shows', async () => {
  await screen.xdotool('windowactivate', '--sync', app.window);
  await screen.xdotool('key', 'Right');
  const seen = await waitFor(
    async () => {
      const { value } = await inPage(app.driver, () => {
        const img = document.querySelector('img.viewer-image');
        const error = document.querySelector('.error-state')?.textContent ?? null;
        // The previous picture stays until the preview has come.
        if (!error && !(img?.complete && img.naturalWidth && !img.src.startsWith('asset:'))) return null;
        return { error, src: img?.src.replace(/[0-9a-f-]{36}$/, ''), natural: img && [img.naturalWidth, img.naturalHeight] };
      });
      return value;
    },
    { what: 'third.tif', timeout: 60000, interval: 200 },
  );
  // Straight from an object URL of the bytes the shell put into the page.
  assert.deepEqual(seen, { error: null, src: 'blob:tolvia://localhost/', natural: [4000, 4000] });
  // The editor reads the same address again, into a canvas whose pixels it can read back.
  await inPage(app.driver, () => document.querySelector('[aria-label="编辑"]').click());
  const meta = await waitFor(
    async () => (await inPage(app.driver, () => document.querySelector('.edit-panel-meta')?.textContent ?? null)).value,
    { what: 'the editor on third.tif', timeout: 60000, interval: 200 },
  );
  assert.equal(meta, '4000 × 4000');
  await inPage(app.driver, () => [...document.querySelectorAll('button')].find((b) => b.textContent.includes('退出编辑')).click());
  await screen.xdotool('key', 'Left');
});

test('a double click on the brand or the drag gap toggles maximised exactly once', async () => {
  const maximised = async () => /MAXIMIZED_VERT.*MAXIMIZED_HORZ|MAXIMIZED_HORZ.*MAXIMIZED_VERT/.test(
    await screen.xprop('-id', app.window, '_NET_WM_STATE'),
  );
  // Every width the page takes, so that a second toggle in between shows too.
  await inPage(app.driver, () => {
    window.__widths = [];
    addEventListener('resize', () => {
      if (window.__widths.at(-1) !== innerWidth) window.__widths.push(innerWidth);
    });
  });
  const widths = async () => (await inPage(app.driver, () => window.__widths)).value;
  const doubleClick = async (selector) => {
    const { value: box } = await inPage(app.driver, (s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      return { x: r.x + Math.min(r.width / 2, 30), y: r.y + r.height / 2, title: document.querySelector(s).title };
    }, selector);
    assert.equal(box.title, '拖动窗口 · 双击最大化');
    await screen.xdotool('mousemove', '--window', app.window, String(Math.round(box.x)), String(Math.round(box.y)));
    await screen.xdotool('click', '--repeat', '2', '--delay', '60', '1');
  };

  assert.equal(await maximised(), false);
  let toggles = 0;
  for (const selector of ['.brand', '.toolbar-drag']) {
    for (const want of [true, false]) {
      await doubleClick(selector);
      toggles++;
      await waitFor(async () => (await maximised()) === want, { what: `${selector}: maximised ${want}`, timeout: 5000 });
      // A second toggle would come right after the first.
      await sleep(700);
      assert.equal(await maximised(), want, selector);
      const seen = await widths();
      assert.equal(seen.length, toggles, `${selector}: ${seen}`);
      assert.equal(seen.at(-1) === 1100, !want, `${selector}: ${seen}`);
    }
  }
});
