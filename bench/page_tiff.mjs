// A 24 MP TIFF: both viewers already show a picture of the same folder, then
// the key that moves to the TIFF is pressed, and each is timed from the key
// until the TIFF is painted on the screen (a pixel of its colour read back).
// The program runs as a user starts it (no driver); rounds alternate.
import { execFile, spawn } from 'node:child_process';
import { mkdir, readFile, rm } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { PROGRAM, stopChild, waitFor } from '../tests/e2e/harness.mjs';
import { keyToPainted, makeProfile, median, ms, now, paintedAfter, pixelReader, startDisplay, viewerEnv } from './page_program.mjs';

const run = promisify(execFile);
const ROUNDS = Number(process.env.ROUNDS || 5);
// Noise about an orange tone: about as hard to compress as a noisy photograph.
const COLOUR = [200, 120, 40];
const GREY = [128, 128, 128];

const load = async () => (await readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ');
const spread = (v) => `median ${ms(median(v))} (${ms(Math.min(...v))} … ${ms(Math.max(...v))})`;

/** Starts a viewer on the first picture and resolves once it is painted. */
async function startOn(screen, env, pixels, command, args, title) {
  const start = now();
  const child = spawn(command, args, { env, stdio: 'ignore' });
  const window = await waitFor(
    async () => (await run('xdotool', ['search', '--name', title], { env: screen.env })).stdout.trim().split('\n')[0],
    { interval: 3, timeout: 30000, what: `a window named ${title}` },
  );
  await paintedAfter(screen, pixels, window, GREY, start, { tolerance: 8, what: `${command}'s first picture` });
  return { window, stop: () => stopChild(child) };
}

const screen = await startDisplay();
const profile = await makeProfile();
const pixels = pixelReader(screen);
const viewers = [];
try {
  const dir = path.join(profile.dir, 'pictures');
  await mkdir(dir);
  const small = path.join(dir, 'a-small.png'), big = path.join(dir, 'b-big.tif');
  await run('convert', ['-size', '1600x1000', 'xc:#808080', small]);
  // Uncompressed 8-bit RGB, as scanners and raw converters often write it.
  const bands = COLOUR.map((_, i) => path.join(dir, `band${i}.v`));
  for (const [i, mean] of COLOUR.entries())
    await run('vips', ['gaussnoise', bands[i], '6000', '4000', '--mean', String(mean), '--sigma', '20']);
  await run('vips', ['bandjoin', bands.join(' '), path.join(dir, 'rgb.v')]);
  await run('vips', ['cast', path.join(dir, 'rgb.v'), `${big}[compression=none]`, 'uchar']);
  await Promise.all([...bands, path.join(dir, 'rgb.v')].map((f) => rm(f)));

  const env = viewerEnv(screen, profile);
  const tolvia = await startOn(screen, env, pixels, PROGRAM, [small], '^Tolvia - a-small\\.png$');
  viewers.push(tolvia);
  const eog = await startOn(screen, env, pixels, 'eog', [small], '^a-small\\.png$');
  viewers.push(eog);

  const times = { tolvia: [], eog: [] };
  const loadAtStart = await load();
  for (let round = 0; round <= ROUNDS; round++) {
    for (const [name, viewer] of [['tolvia', tolvia], ['eog', eog]]) {
      const t = await keyToPainted(screen, pixels, viewer.window, 'Right', COLOUR, { what: `${name}'s TIFF` });
      if (round > 0) times[name].push(t); // round 0 warms the caches
      await keyToPainted(screen, pixels, viewer.window, 'Left', GREY, { tolerance: 8, what: `${name}'s first picture` });
    }
  }
  const t = median(times.tolvia), e = median(times.eog);
  console.log(`24 MP TIFF (6000 x 4000), key to the picture painted, ${ROUNDS} alternating rounds, load ${loadAtStart}:`);
  console.log(`  tolvia ${spread(times.tolvia)} [${times.tolvia.map(ms).join(', ')}]`);
  console.log(`  eog    ${spread(times.eog)} [${times.eog.map(ms).join(', ')}]`);
  console.log(`ratio of medians tolvia / eog: ${(t / e).toFixed(2)}x (goal: at most 1.5x)`);
} finally {
  for (const v of viewers) await v.stop();
  await pixels.stop();
  await profile.remove();
  await screen.stop();
}
