// A 24 MP TIFF: in the real program, from the key that makes it current to
// its <img> load event (native preview, PNG data URL, the webview's decode),
// beside eog started on the same file until its window shows the picture.
import { execFile } from 'node:child_process';
import { mkdir, rm } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { inPage, startProgram } from '../tests/e2e/harness.mjs';
import { geometryOf, makeProfile, median, ms, now, pixelReader, startDisplay, startTimed, viewerEnv, waitFor } from './page_program.mjs';

const run = promisify(execFile);
const ROUNDS = Number(process.env.ROUNDS || 5);
// Noise about an orange tone: about as hard to compress as a noisy photograph.
const COLOUR = [200, 120, 40];

/**
 * In the page: presses `key` and resolves with the milliseconds until the
 * viewer's picture loaded, a native preview (data or object URL) or a local file.
 */
const timeKey = (key, native) =>
  new Promise((resolve) => {
    const start = performance.now();
    const onLoad = (e) => {
      if (!e.target.matches?.('img.viewer-image') || e.target.src.startsWith('asset:') === native) return;
      document.removeEventListener('load', onLoad, true);
      resolve(performance.now() - start);
    };
    document.addEventListener('load', onLoad, true);
    window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
  });

const screen = await startDisplay();
const profile = await makeProfile();
const pixels = pixelReader(screen);
try {
  const dir = path.join(profile.dir, 'pictures');
  await mkdir(dir);
  const small = path.join(dir, 'a-small.png'), big = path.join(dir, 'b-big.tif');
  await run('convert', ['-size', '64x48', 'xc:#808080', small]);
  // Uncompressed 8-bit RGB, as scanners and raw converters often write it.
  const bands = COLOUR.map((_, i) => path.join(dir, `band${i}.v`));
  for (const [i, mean] of COLOUR.entries())
    await run('vips', ['gaussnoise', bands[i], '6000', '4000', '--mean', String(mean), '--sigma', '20']);
  await run('vips', ['bandjoin', bands.join(' '), path.join(dir, 'rgb.v')]);
  await run('vips', ['cast', path.join(dir, 'rgb.v'), `${big}[compression=none]`, 'uchar']);
  await Promise.all([...bands, path.join(dir, 'rgb.v')].map((f) => rm(f)));

  const tolvia = [];
  const app = await startProgram(screen, { args: [small], profile });
  try {
    await waitFor(async () => (await inPage(app.driver, () => document.querySelector('img.viewer-image')?.complete)).value);
    for (let round = 0; round <= ROUNDS; round++) {
      const { value, error } = await inPage(app.driver, timeKey, 'ArrowRight', true);
      if (error) throw new Error(error);
      if (round > 0) tolvia.push(value); // round 0 warms the caches
      await inPage(app.driver, timeKey, 'ArrowLeft', false);
    }
  } finally {
    await app.stop();
  }

  const eog = [];
  const env = viewerEnv(screen, profile);
  for (let round = 0; round <= ROUNDS; round++) {
    const started = await startTimed(screen, env, 'eog', [big], '^b-big\\.tif$');
    const start = now() - started.elapsed;
    const g = await geometryOf(screen, started.window);
    // Left of eog's side pane, in the middle of its picture area.
    await waitFor(async () => {
      const p = await pixels.at(g.x + g.width * 0.3, g.y + g.height * 0.5);
      return p.every((v, i) => Math.abs(v - COLOUR[i]) <= 40);
    }, { interval: 1, timeout: 30000, what: 'eog to show the picture' });
    if (round > 0) eog.push(now() - start);
    await started.stop();
  }

  const t = median(tolvia), e = median(eog);
  console.log(`24 MP TIFF (6000 x 4000, ${ROUNDS} rounds): tolvia key to <img> load, median ${ms(t)} [${tolvia.map(ms).join(', ')}]`);
  console.log(`                 eog exec to picture on screen, median ${ms(e)} [${eog.map(ms).join(', ')}]`);
  console.log(`ratio tolvia / eog: ${(t / e).toFixed(2)}x (goal: at most 2.0x)`);
} finally {
  await pixels.stop();
  await profile.remove();
  await screen.stop();
}
