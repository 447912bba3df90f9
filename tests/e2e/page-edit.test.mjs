// The picture editor in the real program: a picture from the local-file URL is turned and saved
// through the save dialog, as PNG and, from the compress tool, as JPEG.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { access } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { inPage, makeProfile, sleep, startDisplay, startProgram, waitFor } from './harness.mjs';

const run = promisify(execFile);
let screen, files, app, picture;

before(async () => {
  screen = await startDisplay();
  files = await makeProfile();
  // 120 × 80: red left half, blue right half.
  picture = path.join(files.dir, 'shot.png');
  await run('convert', ['-size', '120x80', 'xc:red', '-fill', 'blue', '-draw', 'rectangle 60,0 119,79', picture]);
  app = await startProgram(screen, { args: [picture] });
});
after(async () => {
  await app?.stop();
  await screen?.stop();
  await files?.remove();
});

const page = (fn, ...args) => inPage(app.driver, fn, ...args);
const clickButton = (text) =>
  page((text) => [...document.querySelectorAll('button')].find((b) => b.textContent === text).click(), text);
const panelMeta = async () => (await page(() => document.querySelector('.edit-panel-meta')?.textContent ?? null)).value;

/** Saves through the given button: the dialog is answered with `target`, which is then decoded. */
async function saveThrough(buttonText, target) {
  await clickButton(buttonText);
  const dialog = await waitFor(() => screen.xdotool('search', '--onlyvisible', '--name', '^Save File$'), {
    what: 'the save dialog',
  });
  await screen.xdotool('windowactivate', '--sync', dialog.split('\n')[0]);
  await screen.xdotool('key', '--clearmodifiers', 'ctrl+a');
  await screen.xdotool('type', '--delay', '5', target);
  // The chooser completes typed names as they come; Return waits for that.
  await sleep(700);
  await screen.xdotool('key', 'Return');
  await waitFor(() => access(target).then(() => true), { what: `${target} written` });
  const { stdout } = await waitFor(
    () => run('convert', [target, '-format', '%m %w %h %[pixel:p{0,0}] %[pixel:p{79,119}]', 'info:']).catch(() => null),
    { what: `${target} readable` },
  );
  return stdout.split(' ');
}

test('edits the opened picture and saves it through the save dialog', async () => {
  await waitFor(async () => (await page(() => document.querySelector('img.viewer-image')?.naturalWidth)).value === 120, {
    what: 'the picture',
  });
  await page(() => document.querySelector('[aria-label="编辑"]').click());
  await waitFor(async () => (await panelMeta()) === '120 × 80', { what: 'the editor' });

  await clickButton('向右旋转');
  await waitFor(async () => (await panelMeta()) === '80 × 120', { what: 'the turned picture' });
  // Turned clockwise, the red left half is the top half.
  const [format, width, height, top, bottom] = await saveThrough('另存为', path.join(files.dir, 'turned.png'));
  assert.deepEqual([format, width, height], ['PNG', '80', '120']);
  assert.match(top, /^s?rgba?\(255,0,0[,)]/);
  assert.match(bottom, /^s?rgba?\(0,0,255[,)]/);
  assert.equal((await page(() => document.querySelector('[title="撤销"]').disabled)).value, true);

  await clickButton('图片压缩');
  const jpeg = await saveThrough('压缩并另存为', path.join(files.dir, 'turned.jpg'));
  assert.deepEqual(jpeg.slice(0, 3), ['JPEG', '80', '120']);

  await clickButton('退出编辑');
  await waitFor(async () => (await page(() => document.querySelector('.statusbar') !== null)).value, {
    what: 'the viewer back',
  });
});
