// Start-up: from the exec of `tolvia picture.jpg` until its picture is painted
// on the screen, beside `eog picture.jpg` until its picture is painted; the
// same display, the same profile, the same pixel read back, alternating rounds.
import { execFile } from 'node:child_process';
import { mkdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { PROGRAM } from '../tests/e2e/harness.mjs';
import { makeProfile, median, ms, pixelReader, startDisplay, startPainted, viewerEnv } from './page_program.mjs';

const run = promisify(execFile);
const ROUNDS = Number(process.env.ROUNDS || 7);
const COLOUR = [208, 64, 32];

const load = async () => (await readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ');
const spread = (v) => `median ${ms(median(v))} (${ms(Math.min(...v))} … ${ms(Math.max(...v))})`;

const screen = await startDisplay();
const profile = await makeProfile();
const pixels = pixelReader(screen);
try {
  const dir = path.join(profile.dir, 'pictures');
  await mkdir(dir);
  const picture = path.join(dir, 'picture.jpg');
  await run('convert', ['-size', '1920x1080', 'xc:#d04020', '-quality', '90', picture]);
  for (const name of ['other-1.jpg', 'other-2.jpg', 'other-3.jpg'])
    await run('convert', ['-size', '640x480', 'xc:#808080', path.join(dir, name)]);
  const env = viewerEnv(screen, profile);
  const viewers = {
    tolvia: () => startPainted(screen, env, pixels, PROGRAM, [picture], '^Tolvia - picture\\.jpg$', COLOUR),
    eog: () => startPainted(screen, env, pixels, 'eog', [picture], '^picture\\.jpg$', COLOUR),
  };
  const times = { tolvia: [], eog: [] };
  const loadAtStart = await load();
  for (let round = 0; round <= ROUNDS; round++) {
    for (const [name, start] of Object.entries(viewers)) {
      const started = await start();
      await started.stop();
      if (round > 0) times[name].push(started.elapsed); // round 0 warms the caches
    }
  }
  const t = median(times.tolvia), e = median(times.eog);
  console.log(`start-up to the picture painted, ${ROUNDS} alternating rounds, load ${loadAtStart}:`);
  console.log(`  tolvia ${spread(times.tolvia)} [${times.tolvia.map(ms).join(', ')}]`);
  console.log(`  eog    ${spread(times.eog)} [${times.eog.map(ms).join(', ')}]`);
  console.log(`ratio of medians tolvia / eog: ${(t / e).toFixed(2)}x (goal: at most 1.3x)`);
} finally {
  await pixels.stop();
  await profile.remove();
  await screen.stop();
}
