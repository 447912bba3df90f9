// Start-up, the main window and the process as the desktop sees them.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import {
  childrenOf,
  environmentOf,
  inPage,
  isListening,
  makeProfile,
  pngOf,
  sleep,
  spawnProgram,
  startDisplay,
  startProgram,
  waitFor,
} from './harness.mjs';

const AUTOPLAY = '--autoplay-policy=no-user-gesture-required';

let screen, files, SAMPLE;
before(async () => {
  screen = await startDisplay();
  files = await makeProfile();
  SAMPLE = path.join(files.dir, 'sample.png');
  await writeFile(SAMPLE, pngOf(4, 4, () => [200, 40, 40, 255]));
});
after(async () => {
  await screen?.stop();
  await files?.remove();
});

async function geometry(window) {
  const text = await screen.xdotool('getwindowgeometry', window);
  const [, width, height] = text.match(/Geometry: (\d+)x(\d+)/);
  return { width: Number(width), height: Number(height) };
}

describe('the main window', () => {
  let app;
  before(async () => {
    // No file: the page would soon title the window after it.
    app = await startProgram(screen, { args: [] });
  });
  after(async () => {
    await app?.stop();
  });

  test('opens at 1100 x 720 titled "Tolvia", with the program class', async () => {
    assert.deepEqual(await geometry(app.window), { width: 1100, height: 720 });
    assert.equal(await screen.xdotool('getwindowname', app.window), 'Tolvia');
    const inner = await inPage(app.driver, () => [window.innerWidth, window.innerHeight]);
    assert.deepEqual(inner.value, [1100, 720]);
    assert.match(await screen.xprop('-id', app.window, 'WM_CLASS'), /"com\.tolvia\.viewer"/);
  });

  test('will not shrink below 480 x 320', async () => {
    await screen.xdotool('windowsize', app.window, '200', '100');
    await sleep(300);
    const small = await geometry(app.window);
    assert.ok(small.width >= 480 && small.height >= 320, JSON.stringify(small));
    assert.ok(small.width < 1100 || small.height < 720, 'the window did shrink to its minimum');
    await screen.xdotool('windowsize', app.window, '1100', '720');
  });

  test('a second start is a second process with its own window, and closing it exits 0', async () => {
    const profile = await makeProfile();
    const inspectorPort = 20000 + (process.pid % 20000);
    const second = spawnProgram(screen, {
      args: [SAMPLE],
      profile,
      env: { WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: '--inherited', WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` },
    });
    try {
      const window = await waitFor(() => screen.xdotool('search', '--onlyvisible', '--pid', String(second.child.pid)), {
        what: 'the second window',
      });
      assert.notEqual(second.child.pid, app.pid);
      assert.notEqual(window, app.window);

      // The webview's processes inherit the value the program set, not the one it was given.
      const helpers = await waitFor(async () => {
        const kids = await childrenOf(second.child.pid);
        return kids.length >= 1 ? kids : null;
      });
      for (const pid of helpers) assert.equal((await environmentOf(pid)).WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS, AUTOPLAY);
      // Without --automation no inspector endpoint is opened.
      assert.equal(await isListening(inspectorPort), false);

      // The window manager may drop a key pressed just as it hands the window
      // the focus, so the key is pressed again while the window is still
      // there; once it is gone, a key would reach the other program's window.
      const ended = second.exited();
      const within = (ms) => Promise.race([ended, sleep(ms).then(() => null)]);
      const shown = () =>
        screen.xdotool('search', '--onlyvisible', '--pid', String(second.child.pid)).then(Boolean, () => false);
      let status = null;
      for (let tries = 0; status === null && tries < 5; ++tries) {
        if (!(await shown())) {
          status = await within(15000);
          break;
        }
        await screen.xdotool('windowactivate', '--sync', window.split('\n')[0]);
        await screen.xdotool('key', 'alt+F4');
        status = await within(3000);
      }
      assert.deepEqual(status, { code: 0, signal: null });
    } finally {
      await second.stop();
      await profile.remove();
    }
  });
});

test('a start-up failure writes its cause and exits 101', async () => {
  const failed = spawnProgram({ env: { ...screen.env, DISPLAY: '' } }, { args: [] });
  assert.deepEqual(await failed.exited(), { code: 101, signal: null });
  assert.match(failed.stderr(), /display/);
});

test('the page keeps its local storage across a restart', async () => {
  const profile = await makeProfile();
  try {
    let app = await startProgram(screen, { profile });
    await inPage(app.driver, () => localStorage.setItem('tolvia.e2e', 'kept'));
    await app.stop();
    app = await startProgram(screen, { profile });
    try {
      assert.deepEqual(await inPage(app.driver, () => localStorage.getItem('tolvia.e2e')), { value: 'kept' });
    } finally {
      await app.stop();
    }
  } finally {
    await profile.remove();
  }
});
