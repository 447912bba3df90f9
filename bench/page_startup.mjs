// Start-up: from the exec of `tolvia picture.jpg` until a window titled
// "Tolvia - picture.jpg" exists, beside `eog picture.jpg` until its window
// (titled "picture.jpg") exists; same display, same profile, alternating rounds.
import { execFile } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { PROGRAM } from '../tests/e2e/harness.mjs';
import { makeProfile, median, ms, startDisplay, startTimed, viewerEnv } from './page_program.mjs';

const run = promisify(execFile);
const ROUNDS = Number(process.env.ROUNDS || 7);

const screen = await startDisplay();
const profile = await makeProfile();
try {
  const dir = path.join(profile.dir, 'pictures');
  await mkdir(dir);
  const picture = path.join(dir, 'picture.jpg');
  await run('convert', ['-size', '1920x1080', 'gradient:#d04020-#2040d0', '-quality', '90', picture]);
  for (const name of ['other-1.jpg', 'other-2.jpg', 'other-3.jpg'])
    await run('convert', ['-size', '640x480', 'xc:#808080', path.join(dir, name)]);
  const env = viewerEnv(screen, profile);
  const viewers = {
    tolvia: () => startTimed(screen, env, PROGRAM, [picture], '^Tolvia - picture\\.jpg$'),
    eog: () => startTimed(screen, env, 'eog', [picture], '^picture\\.jpg$'),
  };
  const times = { tolvia: [], eog: [] };
  for (let round = 0; round <= ROUNDS; round++) {
    for (const [name, start] of Object.entries(viewers)) {
      const started = await start();
      await started.stop();
      if (round > 0) times[name].push(started.elapsed); // round 0 warms the caches
    }
  }
  const t = median(times.tolvia), e = median(times.eog);
  console.log(`start-up, ${ROUNDS} rounds: tolvia median ${ms(t)} [${times.tolvia.map(ms).join(', ')}]`);
  console.log(`                eog median ${ms(e)} [${times.eog.map(ms).join(', ')}]`);
  console.log(`ratio tolvia / eog: ${(t / e).toFixed(2)}x (goal: at most 1.0x)`);
} finally {
  await profile.remove();
  await screen.stop();
}
