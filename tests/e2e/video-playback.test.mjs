// Videos in the real program: an H.264 file plays straight from the loopback server, an mkv
// and an HEVC file play as FFmpeg streams whose seeks reload them from the new offset.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import zlib from 'node:zlib';
import { makeProfile, screenshot, startDisplay, startProgram, waitFor } from './harness.mjs';
import { H264, HEVC, PLAYBACK_URL, exists, loggingFfmpeg, makeVideo, playerState, tagVideo } from './helpers/video.mjs';

// Videos a user meets that are transcoded, with the encoders' own key-frame intervals, longer
// than a seek's 10 s. Their names list them after the three above.
const TRANSCODED = [
  { name: 'd-hevc-1080p.mp4', width: 1920, make: { seconds: 20, size: '1920x1080', codec: HEVC } },
  { name: 'e-hevc-4k.mp4', width: 3840, make: { seconds: 20, size: '3840x2160', rate: 10, codec: HEVC } },
  { name: 'f-hevc-opus.mkv', width: 1280, make: { seconds: 20, size: '1280x720', codec: HEVC, audioCodec: 'libopus' } },
  { name: 'g-h264.avi', width: 1280, make: { seconds: 20, size: '1280x720', codec: H264 } },
  { name: 'h-h264.ts', width: 1280, make: { seconds: 20, size: '1280x720', codec: H264 } },
];

let screen, app, files, ffmpeg;
before(async () => {
  files = await makeProfile();
  const at = (name) => path.join(files.dir, name);
  // Named so that the folder lists them in this order. The mkv has a key frame every second,
  // so that its remuxed stream starts at once from any offset.
  await Promise.all([
    makeVideo(at('a-direct.mp4'), { seconds: 8, codec: [...H264, '-movflags', '+faststart'] }),
    makeVideo(at('b-remux.mkv'), { seconds: 40, rate: 10, codec: [...H264, '-g', '10'] }),
    makeVideo(at('c-hevc.mp4'), { seconds: 6, codec: HEVC, audio: false }),
    ...TRANSCODED.map((v) => makeVideo(at(v.name), v.make)),
  ]);
  ffmpeg = await loggingFfmpeg(path.join(files.dir, 'tools'));
  screen = await startDisplay();
  app = await startProgram(screen, { args: [at('a-direct.mp4')], env: ffmpeg.env });
  // The keys act once the file from the command line is open.
  await waitFor(async () => (await playerState(app.driver)).video, { what: 'the first video' });
});
after(async () => {
  await app?.stop();
  await screen?.stop();
  await files?.remove();
});

const state = () => playerState(app.driver);
const waitState = (test, what, timeout = 20000) =>
  waitFor(async () => {
    const s = await state();
    return test(s) && s;
  }, { what, timeout });
const press = (...keys) => app.driver.actions().sendKeys(...keys).perform();
const pressShifted = (key) => app.driver.actions().keyDown(Key.SHIFT).sendKeys(key).keyUp(Key.SHIFT).perform();
const clickOverlay = async () => (await app.driver.findElement({ css: '.video-play-overlay' })).click();

/** How many different colours the video's box shows on the screen (a black box shows one). */
async function coloursInVideo() {
  return new Set(await videoSamples()).size;
}

/** Colours sampled over the video's box on the screen, every 4th pixel of every 4th row. */
async function videoSamples() {
  const box = await app.driver.executeScript(() => {
    const r = document.querySelector('.viewer-video-wrap video').getBoundingClientRect();
    return { x: r.x * devicePixelRatio, y: r.y * devicePixelRatio, w: r.width * devicePixelRatio, h: r.height * devicePixelRatio };
  });
  const png = await screenshot(screen, app);
  const { width, pixels } = decodePng(png);
  const seen = [];
  for (let y = Math.ceil(box.y); y < box.y + box.h; y += 4)
    for (let x = Math.ceil(box.x); x < box.x + box.w; x += 4) {
      const i = (y * width + x) * 4;
      seen.push((pixels[i] >> 4) * 256 + (pixels[i + 1] >> 4) * 16 + (pixels[i + 2] >> 4));
    }
  return seen;
}

/** RGBA pixels of an 8-bit RGB or RGBA PNG without interlacing, as WebKit writes its screenshots. */
function decodePng(png) {
  let offset = 8, width = 0, height = 0, channels = 4;
  const data = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('latin1', offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') data.push(body);
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(width * height * 4);
  const prev = Buffer.alloc(stride), line = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    raw.copy(line, 0, y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      line[i] = (line[i] + predictor) & 255;
    }
    line.copy(prev);
    for (let x = 0; x < width; x++) {
      line.copy(pixels, (y * width + x) * 4, x * channels, x * channels + 3);
      pixels[(y * width + x) * 4 + 3] = 255;
    }
  }
  return { width, height, pixels };
}

describe('a video the webview plays itself', () => {
  test('loads from the loopback server, shows its first frame paused, then plays', async () => {
    const first = await waitState((s) => s.video && s.video.readyState >= 2 && s.video.time > 0, 'the first frame');
    assert.match(first.video.src, PLAYBACK_URL);
    assert.doesNotMatch(first.video.src, /[?&]t=/);
    assert.equal(first.file, 'a-direct.mp4');
    assert.equal(first.hint, null);
    assert.equal(first.video.width, 320);
    // Moved a little way in, paused, under the big play button: nothing starts by itself.
    assert.ok(Math.abs(first.video.time - 0.16) < 0.01, `first frame at ${first.video.time}`);
    assert.equal(first.video.paused, true);
    assert.equal(first.overlay, true);
    assert.equal(first.clock, '0:00 / 0:08');
    // The picture is decoded and painted, not only the sound.
    await waitFor(async () => (await coloursInVideo()) > 8, { what: 'a picture in the video box' });
    // No stream FFmpeg for a file served as it is.
    assert.deepEqual(await ffmpeg.streams(), []);

    await clickOverlay();
    const playing = await waitState((s) => s.video.time > 1.2, 'playback past 1.2 s');
    assert.equal(playing.video.paused, false);
    assert.equal(playing.overlay, false);
    assert.equal(playing.video.src, first.video.src);
  });

  test('End runs to the end, which stops paused at the full length; Space replays from 0', async () => {
    await press(Key.END);
    const ended = await waitState((s) => s.video.paused && s.clock === '0:08 / 0:08', 'the end');
    assert.equal(ended.overlay, true);
    await press(' ');
    const again = await waitState((s) => !s.video.paused && s.video.time > 0.3, 'the replay');
    assert.ok(again.video.time < 4, `replays from the start, at ${again.video.time}`);
    await press(' ');
    await waitState((s) => s.video.paused, 'the pause');
  });
});

describe('a video played as a stream', () => {
  test('an mkv streams from the start; a seek reloads it with t= and it plays on from there', async () => {
    await pressShifted(Key.ARROW_RIGHT);
    const opened = await waitState((s) => s.file === 'b-remux.mkv' && s.video, 'the mkv');
    assert.match(opened.video.src, PLAYBACK_URL);
    assert.doesNotMatch(opened.video.src, /[?&]t=/);
    // The hint goes with the element's "can play" event, which follows its ready state.
    const ready = await waitState((s) => s.video.readyState >= 3 && s.hint === null, 'the stream to play, its hint gone');
    assert.equal(ready.video.paused, true);
    assert.equal(ready.clock, '0:00 / 0:40');
    // The stream copies the video: FFmpeg remuxes from the start.
    const [stream, ...more] = await ffmpeg.streams();
    assert.equal(more.length, 0, JSON.stringify(more));
    assert.ok(!stream.args.includes('-ss'), stream.args.join(' '));
    assert.equal(stream.args[stream.args.indexOf('-c:v') + 1], 'copy');

    await press(' ');
    await waitState((s) => !s.video.paused && s.video.time > 0.5, 'the stream playing');
    await tagVideo(app.driver, 'first');
    await press(Key.ARROW_RIGHT);
    const moved = await waitState((s) => s.video.tag === null && /[?&]t=/.test(s.video.src), 'the reload');
    const offset = Number(new URL(moved.video.src).searchParams.get('t'));
    assert.ok(offset >= 10.5 && offset < 13, `reloaded at ${offset}`);
    assert.match(new URL(moved.video.src).search, /^\?v=\d+&t=\d+\.\d{3}&_=\d+$/);
    assert.equal(moved.videos, 1, 'the old element is gone');
    // It plays on from the offset, and the clock counts from there.
    const resumed = await waitState((s) => !s.video.paused && s.video.time > 0.5, 'playback after the seek');
    assert.match(resumed.clock, /^0:1[0-4] \/ 0:40$/);
    // The old stream's FFmpeg has ended and was reaped; the new one started at the offset.
    await waitFor(async () => !(await exists(stream.pid)), { what: 'the first stream FFmpeg to end' });
    // (The webview now and then asks for one stream URL twice; each answer starts at the offset.)
    const [, ...reloads] = await ffmpeg.streams();
    for (const r of reloads) assert.equal(r.args[r.args.indexOf('-ss') + 1], offset.toFixed(3));
    const second = reloads.at(-1);
    assert.ok(await exists(second.pid), 'the stream being played still runs');

    await tagVideo(app.driver, 'second');
    await press(Key.HOME);
    const home = await waitState((s) => s.video.tag === null, 'the reload from the start');
    assert.doesNotMatch(home.video.src, /[?&]t=/);
    assert.match(home.video.src, /[?&]_=\d+$/);
    const fromStart = await waitState((s) => !s.video.paused && s.video.time > 0.3, 'playback from the start');
    assert.match(fromStart.clock, /^0:0[0-3] \/ 0:40$/);
    await waitFor(async () => !(await exists(second.pid)), { what: 'the second stream FFmpeg to end' });
    assert.ok(!(await ffmpeg.streams()).at(-1).args.includes('-ss'));
    await press(' ');
    await waitState((s) => s.video.paused, 'the pause');
  });

  test('an HEVC mp4 is transcoded: the loading pill says so, and it plays', async () => {
    await pressShifted(Key.ARROW_RIGHT);
    const opened = await waitState((s) => s.file === 'c-hevc.mp4' && s.video, 'the HEVC file');
    assert.match(opened.video.src, PLAYBACK_URL);
    const ready = await waitState((s) => s.video.readyState >= 3 && s.hint === null, 'the transcoded stream');
    assert.equal(ready.loading, null);
    assert.equal(ready.clock, '0:00 / 0:06');
    assert.equal(ready.video.width, 320);
    const stream = (await ffmpeg.streams()).at(-1);
    assert.equal(stream.args[stream.args.indexOf('-c:v') + 1], 'libx264');
    assert.ok(stream.args.includes(path.join(files.dir, 'c-hevc.mp4')));
    await clickOverlay();
    await waitState((s) => !s.video.paused && s.video.time > 1, 'the transcoded stream playing');
    await waitFor(async () => (await coloursInVideo()) > 8, { what: 'a picture in the video box' });
  });
});

describe('transcoded videos a user meets', () => {
  for (const video of TRANSCODED)
    test(`${video.name} shows moving pictures, its time advances, and a seek plays on`, async (t) => {
      await pressShifted(Key.ARROW_RIGHT);
      await waitState((s) => s.file === video.name && s.video, video.name);
      const opened = Date.now();
      const first = await waitState((s) => s.video.readyState >= 2, 'the first picture', 60000);
      t.diagnostic(`first picture of ${video.name} ${((Date.now() - opened) / 1000).toFixed(2)} s after it opened`);
      assert.equal(first.video.width, video.width);
      const stream = (await ffmpeg.streams()).at(-1);
      assert.equal(stream.args[stream.args.indexOf('-c:v') + 1], 'libx264');
      assert.ok(stream.args.includes(path.join(files.dir, video.name)));

      await press(' ');
      const playing = await waitState((s) => !s.video.paused && s.video.time > 1, 'playback past 1 s', 60000);
      assert.equal(playing.hint, null);
      const before = (await videoSamples()).join();
      await waitState((s) => s.video.time > playing.video.time + 1, 'one more second', 60000);
      assert.notEqual((await videoSamples()).join(), before, 'the picture moves');

      await tagVideo(app.driver, video.name);
      await press(Key.ARROW_RIGHT);
      const moved = await waitState((s) => s.video.tag === null && /[?&]t=/.test(s.video.src), 'the reload');
      const offset = Number(new URL(moved.video.src).searchParams.get('t'));
      assert.ok(offset >= 11 && offset < 19, `reloaded at ${offset}`);
      const resumed = await waitState((s) => !s.video.paused && s.video.time > 0.5, 'playback after the seek', 60000);
      assert.match(resumed.clock, /^0:1[1-9] \/ 0:20$/);
      await press(' ');
    });
});
