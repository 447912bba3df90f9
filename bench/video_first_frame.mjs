// Time from opening a video in the real program to its first frame on screen, in direct
// mode (the file itself), remux and transcode streams, and the pieces that bound it.
// Printed only; nothing is asserted.
import { execFile } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { inPage, pngOf, startDisplay, startProgram, waitFor } from '../tests/e2e/harness.mjs';
import { H264, HEVC, makeVideo } from '../tests/e2e/helpers/video.mjs';

const run = promisify(execFile);
const ROUNDS = Number(process.env.ROUNDS ?? 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(0)} ms`;

// A 720p film of 20 s at 30 frames a second, with the encoder's default key-frame spacing.
const FILM = { seconds: 20, size: '1280x720', rate: 30 };
const VIDEOS = [
  ['direct', 'b-direct.mp4', H264],
  ['remux', 'c-remux.mkv', H264],
  ['transcode', 'd-hevc.mp4', HEVC],
];

/**
 * Opens the next item by the page's own key and reports, in ms from the key: the video
 * element's arrival (the preparation answered), its metadata, "can play", and the first
 * frame it presented (or, without frame callbacks, the first paint after its data loaded).
 */
const openNext = (driver, shift) =>
  inPage(
    driver,
    (shift) =>
      new Promise((resolve, reject) => {
        const old = document.querySelector('.viewer-video-wrap video');
        const marks = {};
        const t0 = performance.now();
        const mark = (name) => (marks[name] ??= performance.now() - t0);
        const watch = (v) => {
          mark('element');
          v.addEventListener('loadedmetadata', () => mark('metadata'));
          v.addEventListener('canplay', () => mark('canplay'));
          const done = () => {
            mark('frame');
            resolve({ ...marks, frameApi: 'requestVideoFrameCallback' in v });
          };
          if ('requestVideoFrameCallback' in v) v.requestVideoFrameCallback(done);
          else v.addEventListener('loadeddata', () => requestAnimationFrame(() => requestAnimationFrame(done)));
        };
        const observer = new MutationObserver(() => {
          const v = document.querySelector('.viewer-video-wrap video');
          if (v && v !== old) {
            observer.disconnect();
            watch(v);
          }
        });
        observer.observe(document.body, { childList: true, subtree: true });
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', shiftKey: shift, bubbles: true }));
        setTimeout(() => reject(new Error(`no first frame: ${JSON.stringify(marks)}`)), 20000);
      }),
    shift,
  );

/** Time to FFmpeg's first bytes and first media fragment on a fresh GET of a stream URL. */
async function streamStart(url) {
  const t0 = performance.now();
  const response = await fetch(url);
  const reader = response.body.getReader();
  let first = 0, fragment = 0, seen = Buffer.alloc(0);
  while (!fragment) {
    const { value, done } = await reader.read();
    if (done) break;
    first ||= performance.now() - t0;
    seen = Buffer.concat([seen, value]);
    if (seen.includes('moof')) fragment = performance.now() - t0;
  }
  await reader.cancel();
  return { first, fragment };
}

async function timed(command, args) {
  const t0 = performance.now();
  await run(command, args).catch(() => {});
  return performance.now() - t0;
}

const dir = await mkdtemp(path.join(tmpdir(), 'tolvia-bench-video-'));
const screen = await startDisplay();
try {
  const at = (name) => path.join(dir, name);
  await writeFile(at('a-start.png'), pngOf(4, 4, () => [40, 40, 40, 255]));
  await Promise.all(VIDEOS.map(([, name, codec]) => makeVideo(at(name), { ...FILM, codec })));

  const rows = Object.fromEntries(VIDEOS.map(([mode]) => [mode, []]));
  const streams = { remux: [], transcode: [] };
  let frameApi;
  for (let round = 0; round < ROUNDS; round++) {
    // A new program each round, so that every round opens the videos the same way: from a
    // picture to the first video, then on from video to video.
    const app = await startProgram(screen, { args: [at('a-start.png')] });
    try {
      await waitFor(async () => (await inPage(app.driver, () => document.querySelector('.status-file')?.textContent)).value === 'a-start.png',
        { what: 'the start picture' });
      const open = async (label) => {
        const { value, error } = await openNext(app.driver, true);
        if (error) throw new Error(`${label}: ${error}`);
        (rows[label] ??= []).push(value);
        frameApi = value.frameApi;
        // Let the caution scan of this video end before the next one is opened.
        await inPage(app.driver, () => window.__TOLVIA__.invoke('get_startup_path'));
      };
      for (const [mode] of VIDEOS) {
        await open(mode);
        if (mode !== 'direct') {
          const src = (await inPage(app.driver, () => document.querySelector('.viewer-video-wrap video').src)).value;
          streams[mode].push(await streamStart(src));
        }
      }
      // Round again to the picture, then the same direct file with the webview's media stack warm.
      await inPage(app.driver, () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', shiftKey: true })));
      await open('direct, again');
      // The next video opened 0.1 s after that one: its preparation is queued behind the
      // previous video's caution scan (commands are answered one at a time).
      await inPage(app.driver, () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', shiftKey: true })));
      await new Promise((r) => setTimeout(r, 100));
      await inPage(app.driver, () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', shiftKey: true })));
      await new Promise((r) => setTimeout(r, 100));
      await open('remux, 0.1 s after opening the direct one');
    } finally {
      await app.stop();
    }
  }

  const probe = [], grab = [];
  for (let i = 0; i < ROUNDS; i++) {
    probe.push(await timed('ffmpeg', ['-hide_banner', '-i', at('b-direct.mp4')]));
    grab.push(await timed('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-an', '-ss', '1.00', '-i', at('b-direct.mp4'),
      '-frames:v', '1', '-vf', 'scale=960:-1,eq=contrast=1.6:brightness=0.08,format=gray', '-y', at('grab.png')]));
  }

  console.log(`video first frame, ${FILM.size} ${FILM.rate} fps ${FILM.seconds} s, medians of ${ROUNDS} rounds ` +
    `(first frame by ${frameApi ? 'requestVideoFrameCallback' : 'the paint after loadeddata'}; ms from the key):`);
  const labels = { direct: 'direct H.264 mp4 (first video)', remux: 'remux H.264 mkv', transcode: 'transcode HEVC mp4' };
  for (const [mode, list] of Object.entries(rows)) {
    const m = (k) => median(list.map((r) => r[k] ?? NaN));
    console.log(`  ${(labels[mode] ?? mode).padEnd(44)} element ${ms(m('element')).padStart(7)}  metadata ${ms(m('metadata')).padStart(7)}` +
      `  can play ${ms(m('canplay')).padStart(7)}  first frame ${ms(m('frame')).padStart(7)}`);
  }
  for (const [mode, list] of Object.entries(streams))
    console.log(`  ${mode} stream on a fresh GET: first bytes ${ms(median(list.map((s) => s.first)))}, ` +
      `first media fragment ${ms(median(list.map((s) => s.fragment)))}`);
  console.log(`  FFmpeg duration probe ${ms(median(probe))}; caution frame grab at 1 s ${ms(median(grab))}`);
} finally {
  await screen.stop();
  await rm(dir, { recursive: true, force: true });
}
