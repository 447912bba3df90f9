// The page in the real program: a picture named on the command line, browsing
// its folder with the arrow keys, and TIFF and HEIC through the native preview.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { inPage, makeProfile, screenshot, startDisplay, startProgram, waitFor } from './harness.mjs';
import { makePicture } from './helpers/pictures.mjs';

// The folder as the program lists it (name order), with the file it skips.
const PICTURES = [
  { name: 'a-wide.jpg', width: 1600, height: 1000, fill: 'gradient:#d04020-#2040d0' },
  { name: 'b-green.png', width: 40, height: 30, fill: '#20c040' },
  { name: 'c-blue.jpg', width: 300, height: 200, fill: '#2050e0' },
  { name: 'd-scan.tif', width: 120, height: 80, fill: '#e08020' },
  { name: 'e-photo.heic', width: 96, height: 64, fill: '#9030b0' },
];

let screen, files, dir, app;
before(async () => {
  screen = await startDisplay();
  files = await makeProfile();
  dir = path.join(files.dir, 'pictures');
  await mkdir(dir);
  for (const p of PICTURES) await makePicture(path.join(dir, p.name), p.width, p.height, p.fill);
  await writeFile(path.join(dir, 'notes.txt'), 'not a picture\n');
  app = await startProgram(screen, { args: [path.join(dir, 'b-green.png')] });
});
after(async () => {
  await app?.stop();
  await screen?.stop();
  await files?.remove();
});

/**
 * What the window and the page show once the picture named `name` has loaded.
 * The previous picture stays on screen until the next one is resolved, so the
 * name alone is not enough: the picture element must hold a picture of the
 * size this file has, and the status bar, drawn after the picture loads, its size.
 */
async function shown(name) {
  const { width, height } = PICTURES.find((p) => p.name === name);
  return waitFor(
    async () => {
      const title = await screen.xdotool('getwindowname', app.window);
      const { value } = await inPage(app.driver, () => {
        const img = document.querySelector('img.viewer-image');
        if (!img || !img.complete || img.naturalWidth === 0) return null;
        return {
          file: document.querySelector('.status-file').textContent,
          meta: Array.from(document.querySelectorAll('.statusbar-left .status-meta'), (e) => e.textContent),
          src: ['data:image/png;base64,', 'asset://localhost/'].find((p) => img.src.startsWith(p)) ?? img.src,
          natural: [img.naturalWidth, img.naturalHeight],
          error: document.querySelector('.error-state')?.textContent ?? null,
          loading: document.querySelector('.loading') !== null,
        };
      });
      const ready =
        value &&
        value.file === name &&
        title === `Tolvia - ${name}` &&
        !value.loading &&
        value.natural[0] === width &&
        value.natural[1] === height &&
        value.meta[2] === `${width} × ${height}`;
      return ready ? { title, ...value } : null;
    },
    { what: `${name} on screen` },
  );
}

async function press(key) {
  await screen.xdotool('windowactivate', '--sync', app.window);
  await screen.xdotool('key', key);
}

test('started with a picture, the window is titled after it and the status bar counts it', async () => {
  const seen = await shown('b-green.png');
  assert.equal(seen.title, 'Tolvia - b-green.png');
  assert.equal(seen.error, null);
  assert.equal(seen.src, 'asset://localhost/');
  assert.deepEqual(seen.natural, [40, 30]);
  // Smaller than the viewer area, so shown at its own size.
  assert.deepEqual(seen.meta, ['2 / 5', '100%', '40 × 30', '0°']);
});

test('the arrow keys browse the folder, round from either end; TIFF and HEIC come as PNG data', async () => {
  const steps = [
    ['Right', 'c-blue.jpg', '3 / 5'],
    ['Right', 'd-scan.tif', '4 / 5'],
    ['Right', 'e-photo.heic', '5 / 5'],
    ['Right', 'a-wide.jpg', '1 / 5'],
    ['Left', 'e-photo.heic', '5 / 5'],
    ['Left', 'd-scan.tif', '4 / 5'],
    ['Left', 'c-blue.jpg', '3 / 5'],
  ];
  for (const [key, name, position] of steps) {
    await press(key);
    const seen = await shown(name);
    const { width, height } = PICTURES.find((p) => p.name === name);
    const native = /\.(tif|heic)$/.test(name);
    assert.equal(seen.meta[0], position, `${key} to ${name}`);
    assert.deepEqual(seen.natural, [width, height], name);
    assert.equal(seen.meta[2], `${width} × ${height}`, name);
    assert.equal(seen.src, native ? 'data:image/png;base64,' : 'asset://localhost/', name);
    assert.equal(seen.error, null, name);
  }
});

test('a large picture is fitted into the viewer area and painted there', async () => {
  // Quick presses: only the last picture's source is kept.
  for (let i = 0; i < 3; i++) await press('Right');
  const seen = await shown('a-wide.jpg');
  const fit = await inPage(app.driver, () => {
    const stage = document.querySelector('.stage-main').getBoundingClientRect();
    const img = document.querySelector('img.viewer-image').getBoundingClientRect();
    return { stage: [stage.x, stage.y, stage.width, stage.height], img: [img.x, img.y, img.width, img.height] };
  });
  const [sx, sy, sw, sh] = fit.value.stage;
  const [ix, iy, iw, ih] = fit.value.img;
  // Fitted with 24 px to spare on its tighter side, and centred.
  const fitted = Math.min(1, (sw - 24) / 1600, (sh - 24) / 1000);
  const near = (a, b) => Math.abs(a - b) <= 1;
  assert.ok(near(iw, 1600 * fitted) && near(ih, 1000 * fitted), JSON.stringify({ fitted, ...fit.value }));
  assert.ok(near(ix + iw / 2, sx + sw / 2) && near(iy + ih / 2, sy + sh / 2), JSON.stringify(fit.value));
  assert.equal(seen.meta[1], `${Math.round(fitted * 100)}%`);

  // The screen really shows it: the gradient runs from red at the top to blue at the bottom.
  const keep = process.env.TOLVIA_SCREENSHOT_DIR;
  const png = await screenshot(screen, app, keep && path.join(keep, 'page-browse.png'));
  const pixels = await decodePng(png);
  const at = (x, y) => pixels.get(Math.round(x), Math.round(y));
  const top = at(ix + iw / 2, iy + 3), bottom = at(ix + iw / 2, iy + ih - 3);
  assert.ok(top[0] > 180 && top[2] < 80, `top ${top}`);
  assert.ok(bottom[2] > 180 && bottom[0] < 80, `bottom ${bottom}`);
});

/** Reads a screenshot's pixels back through ImageMagick (the driver gives a PNG). */
async function decodePng(png) {
  const { execFile } = await import('node:child_process');
  const raw = await new Promise((resolve, reject) => {
    const child = execFile('convert', ['png:-', '-depth', '8', 'rgb:-'], { encoding: 'buffer', maxBuffer: 1 << 26 }, (e, out) =>
      e ? reject(e) : resolve(out),
    );
    child.stdin.end(png);
  });
  const width = png.readUInt32BE(16);
  return { get: (x, y) => Array.from(raw.subarray((y * width + x) * 3, (y * width + x) * 3 + 3)) };
}

test('with the rail on, each row shows its own picture once the current one is on screen, TIFF and HEIC as PNG data', async () => {
  await inPage(app.driver, () => {
    localStorage.setItem('tolvia.settings.v1', '{"showThumbnails":true}');
    location.reload();
  });
  await shown('b-green.png');
  const rows = await waitFor(
    async () => {
      const { value } = await inPage(app.driver, () =>
        Array.from(document.querySelectorAll('.thumb-item'), (row) => {
          const img = row.querySelector('img');
          const ready = img && img.complete && img.naturalWidth > 0 && getComputedStyle(img).visibility === 'visible';
          return ready ? [row.title, img.naturalWidth, img.naturalHeight] : null;
        }),
      );
      return value && value.length === PICTURES.length && value.every(Boolean) ? value : null;
    },
    { what: 'every thumbnail shown' },
  );
  assert.deepEqual(rows, PICTURES.map((p) => [p.name, p.width, p.height]));
});
