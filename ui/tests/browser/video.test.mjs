// The video player of the built page in Chromium, with short real videos made by FFmpeg here.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { join } from 'node:path';
import { pickFiles, startPreview, shot } from './harness.mjs';

// A moving test picture with a tone: 24 s of VP9/Opus and 4 s of H.264/AAC, both 320 × 180.
const VIDEOS = [
  ['long.webm', 24, ['-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-cpu-used', '8', '-b:v', '60k', '-c:a', 'libopus', '-b:a', '16k']],
  ['short.mp4', 4, ['-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-b:a', '24k', '-movflags', '+faststart']],
];
const UNPLAYABLE = '无法播放该视频，文件可能已损坏或不支持';

let env, dir, server, browser, page;
const files = (...names) => names.map((n) => join(dir, n));

/** What the video element reports now. */
const media = (p = page) =>
  p.evaluate(() => {
    const v = document.querySelector('video');
    return v && { time: v.currentTime, paused: v.paused, ended: v.ended, rate: v.playbackRate, mirrored: v.classList.contains('mirrored') };
  });
/** Waits until the video element's state passes the test, given as the source of a function of it. */
const waitMedia = (test, p = page) =>
  p.waitForFunction((src) => {
    const v = document.querySelector('video');
    return v !== null && new Function('v', `return ${src}`)(v);
  }, test);
const waitText = (selector, text, p = page) =>
  p.waitForFunction(([s, t]) => document.querySelector(s)?.textContent === t, [selector, text]);
const clock = () => page.locator('.video-time').innerText();
const control = (label) => page.locator(`.video-controls [aria-label="${label}"]`);
const overlay = () => page.locator('.video-play-overlay');
const near = (a, b, within, what) => assert.ok(Math.abs(a - b) <= within, `${what}: ${a} is not within ${within} of ${b}`);
/** The slider's point at this fraction of its track. */
async function sliderPoint(fraction) {
  const box = await page.locator('.video-progress').boundingBox();
  return [box.x + box.width * fraction, box.y + box.height / 2];
}

before(async () => {
  env = await startPreview('tolvia-videos-', (d) => {
    for (const [name, seconds, codecs] of VIDEOS) {
      const source = ['-f', 'lavfi', '-i', `testsrc2=size=320x180:rate=10:duration=${seconds}`, '-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}`];
      execFileSync('ffmpeg', ['-v', 'error', '-y', ...source, ...codecs, join(d, name)]);
    }
    writeFileSync(join(d, 'broken.mp4'), randomBytes(4096));
  });
  ({ dir, server, browser, page } = env);
});

after(() => env?.close());

describe('the video player in the web preview', () => {
  it('shows the first frame paused, with the big play button and the duration', async () => {
    await pickFiles(page, files('short.mp4', 'long.webm'));
    await waitText('.video-time', '0:00 / 0:24');
    assert.equal(await page.title(), 'Tolvia - long.webm');
    const status = await page.locator('.statusbar-left > span').allInnerTexts();
    assert.deepEqual(status.slice(1), ['1 / 2', '视频', '320 × 180', '0:00 / 0:24']);
    await overlay().waitFor();
    await page.locator('.loading').waitFor({ state: 'detached' });
    // Moved a little way in, so that a picture shows before playback.
    await waitMedia('Math.abs(v.currentTime - 0.16) < 0.01');
    assert.equal((await media()).paused, true);
    assert.equal(await control('播放').getAttribute('title'), '播放（空格）');
  });

  it('plays and pauses by the big button, the bar and Space', async () => {
    await overlay().click();
    await waitMedia('!v.paused && v.currentTime > 1');
    assert.equal(await overlay().count(), 0);
    assert.equal(await control('暂停').getAttribute('title'), '暂停（空格）');
    await page.keyboard.press(' ');
    await waitMedia('v.paused');
    await overlay().waitFor();
    // The status bar shows the player's position.
    await page.waitForFunction(
      () => document.querySelector('.statusbar-left > span:nth-child(5)').textContent === document.querySelector('.video-time').textContent,
    );
    assert.notEqual(await clock(), '0:00 / 0:24');

    // Space on the focused bar button toggles once: the page's key, not the button's own press.
    await control('播放').click();
    await waitMedia('!v.paused');
    await page.keyboard.press(' ');
    await waitMedia('v.paused');
    await page.waitForTimeout(300);
    assert.equal((await media()).paused, true);
    assert.equal(await control('播放').count(), 1);
  });

  it('seeks by the arrows, Home and End, and by the slider', async () => {
    await page.locator('body').click({ position: { x: 5, y: 5 } });
    const from = (await media()).time;
    await page.keyboard.press('ArrowRight');
    await waitMedia(`Math.abs(v.currentTime - ${from + 10}) < 0.05`);
    await page.keyboard.press('ArrowLeft');
    await waitMedia(`Math.abs(v.currentTime - ${from}) < 0.05`);
    await page.keyboard.press('End');
    await waitMedia('Math.abs(v.currentTime - 23.95) < 0.05');
    assert.equal(await clock(), '0:23 / 0:24');
    await page.keyboard.press('Home');
    await waitMedia('v.currentTime < 0.05');
    assert.equal(await clock(), '0:00 / 0:24');

    // A press on the slider's middle seeks to about half the video.
    await page.mouse.click(...(await sliderPoint(0.5)));
    await waitMedia('Math.abs(v.currentTime - 12) < 1');
    // Dragging moves the picture along before the pointer goes up.
    await page.mouse.move(...(await sliderPoint(0.25)));
    await page.mouse.down();
    await page.mouse.move(...(await sliderPoint(0.75)), { steps: 5 });
    await waitMedia('Math.abs(v.currentTime - 18) < 1');
    await page.mouse.up();
    const dropped = (await media()).time;
    near(Number(await page.locator('.video-progress').inputValue()), dropped, 0.1, 'slider value');
    // Once the pointer is up the page's keys work again: the arrow seeks 10 s, Space plays and pauses.
    assert.notEqual(await page.evaluate(() => document.activeElement?.className), 'video-progress');
    await page.keyboard.press('ArrowLeft');
    await waitMedia(`Math.abs(v.currentTime - ${dropped - 10}) < 0.05`);
    await page.keyboard.press(' ');
    await waitMedia('!v.paused');
    await page.keyboard.press(' ');
    await waitMedia('v.paused');
    // Reached by Tab, the slider takes the arrow itself, a step of 0.1 s.
    await control('快退 10 秒').focus();
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.className), 'video-progress');
    const at = (await media()).time;
    await page.keyboard.press('ArrowRight');
    await waitMedia(`Math.abs(v.currentTime - ${at + 0.1}) < 0.06`);
    assert.equal((await media()).paused, true);
  });

  it('cycles the speed and mirrors the picture but not the controls', async () => {
    for (const [shown, rate] of [['1.25x', 1.25], ['1.5x', 1.5], ['2x', 2], ['1x', 1]]) {
      await control('倍速').click();
      assert.equal(await control('倍速').innerText(), shown);
      assert.equal((await media()).rate, rate);
    }
    await page.locator('body').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('h');
    await waitMedia("v.classList.contains('mirrored')");
    const looks = await page.evaluate(() =>
      ['video', '.video-controls'].map((s) => getComputedStyle(document.querySelector(s)).transform),
    );
    assert.deepEqual(looks, ['matrix(-1, 0, 0, 1, 0, 0)', 'none']);
    const mirror = control('左右镜像');
    assert.equal(await mirror.getAttribute('aria-pressed'), 'true');
    assert.match(await mirror.getAttribute('class'), /\bactive\b/);
    await control('倍速').click();
    await control('倍速').click();
    await shot(page, 'video-1100x720');
    await mirror.click();
    await waitMedia("!v.classList.contains('mirrored')");
    assert.equal(await mirror.getAttribute('aria-pressed'), 'false');
  });

  it('finishes at the end, then replays from the start', async () => {
    await page.locator('body').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await waitMedia('Math.abs(v.currentTime - 20) < 0.05');
    await page.keyboard.press(' ');
    await waitMedia('v.ended', page);
    await overlay().waitFor();
    await waitText('.video-time', '0:24 / 0:24');
    assert.equal(await control('播放').count(), 1);
    await overlay().click();
    await waitMedia('!v.paused && !v.ended && v.currentTime > 0.2 && v.currentTime < 5');
    // The same element plays on at the speed chosen before.
    assert.equal((await media()).rate, 1.5);
    await page.keyboard.press(' ');
    await waitMedia('v.paused');
  });

  it('Shift+arrows move to the next video, a new player with the mirror off', async () => {
    await page.keyboard.press('h');
    await waitMedia("v.classList.contains('mirrored')");
    await page.keyboard.press('Shift+ArrowRight');
    await waitText('.video-time', '0:00 / 0:04');
    assert.equal(await page.title(), 'Tolvia - short.mp4');
    const now = await media();
    assert.deepEqual([now.mirrored, now.paused, now.rate], [false, true, 1]);
    assert.equal(await control('倍速').innerText(), '1x');
    // The H.264 file plays through to its end as well.
    await overlay().click();
    await waitMedia('v.ended');
    await waitText('.video-time', '0:04 / 0:04');
    await page.keyboard.press('Shift+ArrowLeft');
    await waitText('.video-time', '0:00 / 0:24');
  });

  it('asks once for a file it cannot play transcoded, then reports it', async () => {
    const asked = [];
    const onRequest = (request) => asked.push(request.url());
    page.on('request', onRequest);
    await pickFiles(page, files('broken.mp4'));
    await waitText('.error-state p', UNPLAYABLE);
    page.off('request', onRequest);
    // The web preview answers the transcoding request with the item's own path, which fails as well.
    assert.ok(asked.some((url) => url.startsWith('blob:')), 'the file itself was tried first');
    assert.deepEqual(asked.filter((url) => !url.startsWith('blob:')), [`${server.url}broken.mp4`]);
    assert.equal(await page.locator('video').count(), 0);
    assert.equal(await page.locator('.loading').count(), 0);
  });
});

describe('the caution banner over a video (page with a stand-in shell)', () => {
  it('names the first two hosts, is not mirrored, and goes with "知道了"', async () => {
    const shellPage = await browser.context.newPage();
    const stream = `${server.url}stream?v=1`;
    await shellPage.route(`${stream}*`, (route) => route.fulfill({ path: join(dir, 'long.webm'), contentType: 'video/webm' }));
    await shellPage.addInitScript((url) => {
      const replies = {
        get_startup_path: '/videos/Downloads/long.webm',
        list_sibling_media: ['/videos/Downloads/long.webm'],
        prepare_video_playback: { url, transcode: false, duration: 24 },
        scan_video_caution: { urls: ['www.example-ads.com', 'b.example', 'c.example'], fromDownloader: true },
      };
      const done = async () => {};
      window.__TOLVIA_DESKTOP__ = true;
      window.__TOLVIA__ = {
        invoke: async (command) => {
          if (command in replies) return replies[command];
          throw `Command ${command} not found`;
        },
        convertFileSrc: (path) => `asset://localhost/${encodeURIComponent(path)}`,
        listen: async () => () => {},
        window: {
          setTitle: done,
          setAlwaysOnTop: done,
          isAlwaysOnTop: async () => false,
          setFullscreen: done,
          isFullscreen: async () => false,
          toggleMaximize: done,
          isMaximized: async () => false,
          startDragging: done,
        },
      };
    }, stream);
    try {
      await shellPage.goto(server.url);
      await waitText('.video-caution strong', '片中含有网址水印', shellPage);
      assert.equal(
        await shellPage.locator('.video-caution p').innerText(),
        'Tolvia只在本地播放，不会打开网页，这个文件也不是木马。 画面里出现了 www.example-ads.com、b.example。请不要点击或访问。 若浏览器仍自己弹出，多半是网盘客户端广告。',
      );
      await waitMedia('v.readyState >= 2', shellPage);
      await shellPage.keyboard.press('h');
      await waitMedia("v.classList.contains('mirrored')", shellPage);
      assert.equal(await shellPage.locator('.video-caution').evaluate((el) => getComputedStyle(el).transform), 'none');
      await shot(shellPage, 'video-caution-1100x720');
      await shellPage.getByRole('button', { name: '知道了' }).click();
      await shellPage.locator('.video-caution').waitFor({ state: 'detached' });
      assert.equal(await shellPage.locator('video').count(), 1);
    } finally {
      await shellPage.close();
    }
  });
});
