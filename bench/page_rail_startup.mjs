// Start-up in a folder of 24 MP JPEGs with the thumbnail rail on and off: from
// the exec of `tolvia picture.jpg` until its picture is painted on the screen,
// then at once the next picture (the Right key) until it is painted: the
// rail's own loading must not stand in its way either.
// Each setting has a profile of its own, set once through the page's local
// storage; the program then runs as a user starts it (no driver), rounds alternate.
import { execFile } from 'node:child_process';
import { copyFile, mkdir, readFile, rm } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { PROGRAM, inPage, startProgram } from '../tests/e2e/harness.mjs';
import { keyToPainted, makeProfile, median, ms, pixelReader, startDisplay, startPainted, viewerEnv } from './page_program.mjs';

const run = promisify(execFile);
// Another build of the program may be timed, e.g. to compare a change with the one before it.
const program = process.env.TOLVIA || PROGRAM;
const ROUNDS = Number(process.env.ROUNDS || 5);
const OTHERS = Number(process.env.OTHERS || 40);
// Noise about a tone, about as hard to decode as a photograph.
const COLOUR = [200, 120, 40];
const GREY = [128, 128, 128];

const load = async () => (await readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ');
const spread = (v) => `median ${ms(median(v))} (${ms(Math.min(...v))} … ${ms(Math.max(...v))})`;

/** A 6000 x 4000 JPEG of noise about the given colour. */
async function noisyJpeg(dir, file, colour) {
  const bands = colour.map((_, i) => path.join(dir, `band${i}.v`));
  for (const [i, mean] of colour.entries())
    await run('vips', ['gaussnoise', bands[i], '6000', '4000', '--mean', String(mean), '--sigma', '12']);
  await run('vips', ['bandjoin', bands.join(' '), path.join(dir, 'rgb.v')]);
  await run('vips', ['cast', path.join(dir, 'rgb.v'), `${file}[Q=90]`, 'uchar']);
  await Promise.all([...bands, path.join(dir, 'rgb.v')].map((f) => rm(f)));
}

/** A profile whose stored settings have the rail on or off. */
async function profileWithRail(screen, on) {
  const profile = await makeProfile();
  const app = await startProgram(screen, { profile, binary: program });
  try {
    const text = JSON.stringify({ lockZoom: false, showThumbnails: on, showOverview: true, crispDisplay: true });
    const stored = await inPage(app.driver, (t) => (localStorage.setItem('tolvia.settings.v1', t), localStorage.getItem('tolvia.settings.v1')), text);
    if (stored.value !== text) throw new Error(`the settings were not stored: ${JSON.stringify(stored)}`);
  } finally {
    await app.stop();
  }
  return profile;
}

const screen = await startDisplay();
const profiles = [];
const pixels = pixelReader(screen);
try {
  const on = await profileWithRail(screen, true);
  profiles.push(on);
  const off = await profileWithRail(screen, false);
  profiles.push(off);

  // The folder lives in one profile; both runs open the same files.
  const dir = path.join(on.dir, 'pictures');
  await mkdir(dir);
  const picture = path.join(dir, 'a-picture.jpg');
  await noisyJpeg(dir, picture, COLOUR);
  const other = path.join(dir, 'b-000.jpg');
  await noisyJpeg(dir, other, GREY);
  for (let i = 1; i < OTHERS; i++) await copyFile(other, path.join(dir, `b-${String(i).padStart(3, '0')}.jpg`));

  const title = '^Tolvia - a-picture\\.jpg$';
  // A slow start is what this bench is for: give it two minutes.
  const where = { timeout: 120000 };
  const viewers = {
    'rail on ': () => startPainted(screen, viewerEnv(screen, on), pixels, program, [picture], title, COLOUR, where),
    'rail off': () => startPainted(screen, viewerEnv(screen, off), pixels, program, [picture], title, COLOUR, where),
  };
  const times = Object.fromEntries(Object.keys(viewers).map((name) => [name, []]));
  const nextTimes = Object.fromEntries(Object.keys(viewers).map((name) => [name, []]));
  const loads = [];
  for (let round = 0; round <= ROUNDS; round++) {
    if (round > 0) loads.push(await load());
    for (const [name, start] of Object.entries(viewers)) {
      const started = await start();
      let next;
      try {
        // The next file in name order is the first grey one.
        next = await keyToPainted(screen, pixels, started.window, 'Right', GREY, { ...where, what: 'the next picture' });
      } finally {
        await started.stop();
      }
      if (round > 0) {
        // round 0 warms the caches
        times[name].push(started.elapsed);
        nextTimes[name].push(next);
      }
      console.log(`round ${round}${round ? '' : ' (warm-up)'}: ${name} ${ms(started.elapsed)}, next picture ${ms(next)}`);
    }
  }
  const ratio = (t) => {
    const [withRail, without] = Object.values(t).map(median);
    return (withRail / without).toFixed(2);
  };
  console.log(`in a folder of ${OTHERS + 1} 24 MP JPEGs (6000 x 4000), ${ROUNDS} alternating rounds,`);
  console.log(`load at the start of each round: ${loads.join(' | ')}`);
  console.log('start-up to the picture painted:');
  for (const [name, v] of Object.entries(times)) console.log(`  ${name} ${spread(v)} [${v.map(ms).join(', ')}]`);
  console.log('then the Right key at once, to the next picture painted:');
  for (const [name, v] of Object.entries(nextTimes)) console.log(`  ${name} ${spread(v)} [${v.map(ms).join(', ')}]`);
  console.log(`ratio of medians rail on / rail off: start-up ${ratio(times)}x (goal: at most 1.10x), next picture ${ratio(nextTimes)}x`);
} finally {
  await pixels.stop();
  for (const p of profiles) await p.remove();
  await screen.stop();
}
