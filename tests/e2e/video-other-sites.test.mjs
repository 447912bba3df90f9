// Another site's page in the user's browser pointing a video element at the program's loopback
// server gets nothing and starts no FFmpeg, while the program's own page plays on.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import path from 'node:path';
import { chromium } from '../../ui/node_modules/playwright-core/index.mjs';
import { makeProfile, startDisplay, startProgram, waitFor } from './harness.mjs';
import { H264, PLAYBACK_URL, loggingFfmpeg, makeVideo, playerState } from './helpers/video.mjs';

let screen, app, files, ffmpeg, site, browser;
before(async () => {
  files = await makeProfile();
  const mkv = path.join(files.dir, 'clip.mkv');
  await makeVideo(mkv, { seconds: 20, rate: 10, codec: [...H264, '-g', '10'] });
  ffmpeg = await loggingFfmpeg(path.join(files.dir, 'tools'));
  screen = await startDisplay();
  app = await startProgram(screen, { args: [mkv], env: ffmpeg.env });
  // The other site: a page of its own origin, as http://evil.example would be.
  site = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(`<!doctype html><video muted autoplay src="${decodeURIComponent(req.url.slice(1))}"></video>`);
  });
  await new Promise((ok) => site.listen(0, '127.0.0.1', ok));
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] });
});
after(async () => {
  await browser?.close();
  site?.close();
  await app?.stop();
  await screen?.stop();
  await files?.remove();
});

const state = () => playerState(app.driver);

test('a page of another site gets no video and starts no FFmpeg; the program still plays', async () => {
  const ready = await waitFor(async () => {
    const s = await state();
    return s.video?.readyState >= 3 && s;
  }, { what: 'the stream in the program', timeout: 30000 });
  assert.match(ready.video.src, PLAYBACK_URL);
  const streamsBefore = (await ffmpeg.streams()).length;
  assert.ok(streamsBefore >= 1);

  const page = await browser.newPage();
  await page.goto(`http://localhost:${site.address().port}/${encodeURIComponent(ready.video.src)}`);
  const seen = await page.waitForFunction(() => {
    const v = document.querySelector('video');
    return (v.error || v.readyState > 0) && { error: v.error && v.error.code, readyState: v.readyState };
  }, null, { timeout: 20000 });
  const other = await seen.jsonValue();
  assert.equal(other.readyState, 0, JSON.stringify(other));
  assert.ok(other.error, JSON.stringify(other));
  assert.equal((await ffmpeg.streams()).length, streamsBefore, 'no FFmpeg run for the other site');
  await page.close();

  await app.driver.actions().sendKeys(' ').perform();
  await waitFor(async () => {
    const s = await state();
    return !s.video.paused && s.video.time > 1;
  }, { what: 'the program playing', timeout: 30000 });
});
