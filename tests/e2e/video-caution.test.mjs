// The caution banner in the real program: a web address burned into a video's picture at 1 s
// is read by the scan and named over the video until the banner is dismissed.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { inPage, makeProfile, startDisplay, startProgram, waitFor } from './harness.mjs';
import { FONT, H264, makeVideo, playerState, tagVideo } from './helpers/video.mjs';

const HOST = 'example-watermark.com';

let screen, app, files;
before(async () => {
  files = await makeProfile();
  const at = (name) => path.join(files.dir, name);
  // In brackets: OCR reads bits of the busy picture too, and text run into the address
  // would become part of the host in the scan's view of the text without spaces.
  const watermark =
    `drawtext=fontfile=${FONT}:text='(www.${HOST})':fontsize=40:fontcolor=white:` +
    "box=1:boxcolor=black@0.85:boxborderw=14:x=(w-text_w)/2:y=h-90:enable='gte(t,0.9)'";
  await Promise.all([
    makeVideo(at('a-watermark.mp4'), { seconds: 4, size: '640x360', codec: H264, filter: watermark }),
    makeVideo(at('b-clean.mp4'), { seconds: 4, size: '640x360', codec: H264 }),
  ]);
  screen = await startDisplay();
  app = await startProgram(screen, { args: [at('a-watermark.mp4')] });
});
after(async () => {
  await app?.stop();
  await screen?.stop();
  await files?.remove();
});

const banner = async () =>
  (
    await inPage(app.driver, () => {
      const b = document.querySelector('.viewer-video-wrap .video-caution');
      return b && {
        title: b.querySelector('.video-caution-copy strong')?.textContent,
        text: b.querySelector('.video-caution-copy p')?.textContent,
        button: b.querySelector('.video-caution-dismiss')?.textContent,
      };
    })
  ).value;
// The native side answers commands one at a time in the order sent, so the answer of a
// command sent now comes after that of every scan the page has already asked for.
const commandsAnswered = () => inPage(app.driver, () => window.__TOLVIA__.invoke('get_startup_path'));

describe('the caution banner', () => {
  test('names the host burned into the picture, over the paused video', async () => {
    const shown = await waitFor(banner, { what: 'the caution banner', timeout: 20000 });
    assert.equal(shown.title, '片中含有网址水印');
    assert.equal(
      shown.text,
      `Tolvia只在本地播放，不会打开网页，这个文件也不是木马。 画面里出现了 ${HOST}。请不要点击或访问。` +
        ' 若仍弹出网站，请检查是否还有其他播放器或下载软件在运行。',
    );
    assert.equal(shown.button, '知道了');
    const player = await waitFor(async () => {
      const s = await playerState(app.driver);
      return s.video?.readyState >= 2 && s;
    }, { what: 'the video' });
    assert.equal(player.video.paused, true);
    assert.equal(player.file, 'a-watermark.mp4');
  });

  test('"知道了" hides it and leaves the video as it is', async () => {
    await tagVideo(app.driver, 'kept');
    await (await app.driver.findElement({ css: '.video-caution-dismiss' })).click();
    await waitFor(async () => (await banner()) === null, { what: 'the banner to go' });
    const player = await playerState(app.driver);
    assert.equal(player.video.tag, 'kept');
    assert.equal(player.video.paused, true);
  });

  test('a video without an address shows none; going back scans and warns again', async () => {
    await app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.ARROW_RIGHT).keyUp(Key.SHIFT).perform();
    await waitFor(async () => {
      const s = await playerState(app.driver);
      return s.file === 'b-clean.mp4' && s.video?.readyState >= 2;
    }, { what: 'the clean video' });
    await commandsAnswered();
    assert.equal(await banner(), null);

    await app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.ARROW_LEFT).keyUp(Key.SHIFT).perform();
    const again = await waitFor(banner, { what: 'the banner again', timeout: 20000 });
    assert.equal(again.title, '片中含有网址水印');
    assert.equal((await playerState(app.driver)).file, 'a-watermark.mp4');
  });
});
