// The page's way into native code: the commands, the page services and who
// may reach them.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { promisify } from 'node:util';
import { access, chmod, copyFile, mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import {
  APP_URL, PROGRAM, inPage, makeProfile, pngOf, sleep, startDisplay, startProgram, stopChild, waitFor,
} from './harness.mjs';

let screen, app, profile, dir, picture, opened, server;
const run = promisify(execFile);

// The desktop's default program for outside addresses is a script that notes them.
async function fakeBrowser(profile) {
  const apps = path.join(profile.env.XDG_DATA_HOME, 'applications');
  await mkdir(apps, { recursive: true });
  await mkdir(profile.env.XDG_CONFIG_HOME, { recursive: true });
  const script = path.join(profile.dir, 'browser.sh');
  await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  await writeFile(
    path.join(apps, 'fake-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Fake browser\nExec=${script} %u\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n',
  );
  const defaults = ['http', 'https', 'mailto'].map((s) => `x-scheme-handler/${s}=fake-browser.desktop`).join('\n');
  await writeFile(path.join(profile.env.XDG_CONFIG_HOME, 'mimeapps.list'), `[Default Applications]\n${defaults}\n`);
}
const openedUrls = async () => (await readFile(opened, 'utf8').catch(() => '')).split('\n').filter(Boolean);

// Sends a raw request past the page-side API, as any script of the page could.
const rawRequest = async (driver, message, target = 'document') =>
  (await inPage(
    driver,
    (message, target) =>
      new Promise((resolve) => {
        const doc = target === 'document' ? document : document.querySelector('iframe').contentDocument;
        const id = 900000 + Math.floor(Math.random() * 1000);
        doc.addEventListener(`tolvia:resolve:${id}`, (e) => resolve({ ok: true, value: JSON.parse(e.detail) }));
        doc.addEventListener(`tolvia:reject:${id}`, (e) => resolve({ ok: false, value: JSON.parse(e.detail) }));
        doc.dispatchEvent(new CustomEvent('tolvia:request', { detail: JSON.stringify({ id, ...message }) }));
        setTimeout(() => resolve({ unanswered: true }), 700);
      }),
    message,
    target,
  )).value;

const api = (driver, fn, ...args) => inPage(driver, fn, ...args);

// The file chooser completes typed names as they come; Return waits for that.
async function typePathAndAccept(text) {
  await screen.xdotool('type', '--delay', '5', text);
  await sleep(700);
  await screen.xdotool('key', 'Return');
}

before(async () => {
  screen = await startDisplay();
  profile = await makeProfile();
  dir = path.join(profile.dir, 'pictures');
  await mkdir(dir);
  picture = path.join(dir, 'b.png');
  await writeFile(picture, pngOf(2, 2, () => [10, 20, 30, 255]));
  await writeFile(path.join(dir, 'a.jpg'), 'not really a picture');
  await writeFile(path.join(dir, 'notes.txt'), 'text');
  opened = path.join(profile.dir, 'opened.txt');
  await fakeBrowser(profile);
  server = createServer((req, res) => {
    res.setHeader('content-type', 'text/html');
    res.end('<!doctype html><title>elsewhere</title><p>another origin</p>');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  app = await startProgram(screen, { args: [picture], profile });
});
after(async () => {
  await app?.stop();
  await screen?.stop();
  await profile?.remove();
  server?.close();
});

describe('native commands', () => {
  const cases = [
    ['get_startup_path', {}, () => ({ value: picture })],
    ['list_sibling_media', { path: 'PICTURE', extra: 1 }, () => ({ value: [path.join(dir, 'a.jpg'), picture] })],
    [
      'list_sibling_media',
      {},
      () => ({
        error:
          'invalid args `path` for command `list_sibling_media`: command list_sibling_media missing required key path',
      }),
    ],
    [
      'decode_image_preview',
      { path: 7 },
      () => ({ error: 'invalid args `path` for command `decode_image_preview`: invalid type: integer `7`, expected a string' }),
    ],
    [
      'prepare_video_playback',
      { path: 'x.mp4', forceTranscode: 'yes' },
      () => ({
        error:
          'invalid args `forceTranscode` for command `prepare_video_playback`: invalid type: string "yes", expected a boolean',
      }),
    ],
    [
      'list_sibling_media',
      { path: 1e300 },
      () => ({ error: 'invalid args `path` for command `list_sibling_media`: invalid type: floating point `1e300`, expected a string' }),
    ],
    ['get_startup_paths', {}, () => ({ error: 'Command get_startup_paths not found' })],
    ['Get_startup_path', {}, () => ({ error: 'Command Get_startup_path not found' })],
    ['x', {}, () => ({ error: 'Command x not found' })],
  ];
  for (const [name, args, expected] of cases)
    test(`${name} ${JSON.stringify(args)}`, async () => {
      const given = JSON.parse(JSON.stringify(args).replace('PICTURE', picture.replaceAll('\\', '\\\\')));
      assert.deepEqual(await api(app.driver, (n, a) => window.__TOLVIA__.invoke(n, a), name, given), expected());
    });

  test('raw bytes instead of an object are refused by the commands that read a key', async () => {
    const { value } = await api(app.driver, () => {
      const settle = (call) => call.then((value) => ({ value }), (error) => ({ error }));
      const t = window.__TOLVIA__;
      return Promise.all([
        settle(t.invoke('list_sibling_media', new Uint8Array([1, 2, 3]))),
        settle(t.invoke('prepare_video_playback', new Uint8Array([0, 255]).buffer)),
        settle(t.invoke('get_startup_path', new Uint8Array([9]))),
      ]);
    });
    const bytes = (command) =>
      `invalid args \`path\` for command \`${command}\`: ` +
      `command ${command} expected a value for key path but the IPC call used a bytes payload`;
    assert.deepEqual(value, [
      { error: bytes('list_sibling_media') },
      { error: bytes('prepare_video_playback') },
      { value: picture },
    ]);
  });

  test('scan_video_caution answers with its result object, also for a missing file', async () => {
    const { value } = await api(app.driver, () => window.__TOLVIA__.invoke('scan_video_caution', { path: '/nowhere/v.mp4' }));
    assert.deepEqual(Object.keys(value).sort(), ['fromDownloader', 'urls']);
    assert.ok(Array.isArray(value.urls));
  });

  test('calls sent back to back are answered one at a time, in order', async () => {
    const { value } = await api(app.driver, async (p) => {
      const t = window.__TOLVIA__;
      const order = [];
      const calls = [
        t.invoke('prepare_video_playback', { path: '/nowhere/v.mp4' }),
        t.invoke('scan_video_caution', { path: '/nowhere/v.mp4' }),
        t.invoke('list_sibling_media', { path: p }),
        t.invoke('nope'),
        t.invoke('get_startup_path'),
      ].map((call, i) => call.then(() => order.push(i), () => order.push(i)));
      await Promise.all(calls);
      return order;
    }, picture);
    assert.deepEqual(value, [0, 1, 2, 3, 4]);
  });
});

describe('large replies', () => {
  // Noise compresses poorly, so its preview is several megabytes: too large
  // for the script-message reply, it comes in parts over the app scheme.
  const WIDTH = 1600, HEIGHT = 1200;
  let tiff, pixels;
  before(async () => {
    pixels = randomBytes(WIDTH * HEIGHT * 3);
    const raw = path.join(profile.dir, 'noise.rgb');
    await writeFile(raw, pixels);
    tiff = path.join(profile.dir, 'noise.tif');
    await run('convert', ['-size', `${WIDTH}x${HEIGHT}`, '-depth', '8', `rgb:${raw}`, '-compress', 'none', tiff]);
  });
  // The page's request with an id of its own, answered by the description of the parts.
  const handover = async (command, args) =>
    (await inPage(
      app.driver,
      (command, args) =>
        new Promise((resolve, reject) => {
          const id = `large-${Math.random()}`;
          document.addEventListener(`tolvia:handover:${id}`, (e) => resolve(JSON.parse(e.detail)));
          for (const other of ['resolve', 'reject'])
            document.addEventListener(`tolvia:${other}:${id}`, () => reject(`${other}d without a handover`));
          document.dispatchEvent(new CustomEvent('tolvia:request', { detail: JSON.stringify({ id, kind: 'invoke', command, args }) }));
        }),
      command,
      args,
    )).value;
  const fetchPart = (url) =>
    inPage(app.driver, async (url) => {
      const response = await fetch(url);
      return { status: response.status, size: (await response.arrayBuffer()).byteLength };
    }, url);

  test('arrive byte for byte: the same data URL text, or its bytes as a Blob', async () => {
    const { value } = await api(app.driver, async (path) => {
      const t = window.__TOLVIA__;
      const [text, blob] = await Promise.all([
        t.invoke('decode_image_preview', { path }),
        t.invokeBlob('decode_image_preview', { path }),
      ]);
      const bytes = new Uint8Array(await blob.arrayBuffer());
      return { text, type: blob.type, same: text === `data:image/png;base64,${bytes.toBase64()}` };
    }, tiff);
    assert.equal(value.type, 'image/png');
    assert.ok(value.same, 'the Blob holds the bytes of the text');
    assert.ok(value.text.length > 2 << 20, `a reply of ${value.text.length} characters`);
    const png = Buffer.from(value.text.slice(value.text.indexOf(',') + 1), 'base64');
    const decoded = await new Promise((resolve, reject) => {
      const child = execFile('convert', ['png:-', '-depth', '8', 'rgb:-'], { encoding: 'buffer', maxBuffer: 1 << 26 },
        (error, stdout) => (error ? reject(error) : resolve(stdout)));
      child.stdin.end(png);
    });
    assert.ok(decoded.equals(pixels), 'every pixel as it was in the file');
  });

  // A kept reply, in the program (its bytes put into the page) and in a copy of the program without its page
  // extension (held at an address of the app origin): read again and again, shown by a picture, gone once let
  // go or after a reload.
  const keptReply = async (driver) => {
    const { value } = await api(driver, async (path) => {
      const t = window.__TOLVIA__;
      const [text, held] = await Promise.all([
        t.invoke('decode_image_preview', { path }),
        t.invokeHeld('decode_image_preview', { path }),
      ]);
      // A picture's size and a digest of its pixels; none when it cannot be shown. The page's policy lets
      // pictures, not fetches, read data and object URLs; an address of the app origin is fetched, since a
      // picture would find the one shown before in the webview's cache.
      const APP = `${location.origin}/`;
      const read = async (url) => {
        if (!url.startsWith(APP)) return shown(url);
        const response = await fetch(url, { cache: 'no-store' }).catch(() => null);
        if (!response?.ok) return null;
        const copy = URL.createObjectURL(await response.blob());
        const digest = await shown(copy);
        URL.revokeObjectURL(copy);
        return digest;
      };
      const shown = (url) =>
        new Promise((resolve) => {
          const img = new Image();
          img.onload = () => {
            const canvas = Object.assign(document.createElement('canvas'), { width: img.naturalWidth, height: img.naturalHeight });
            const context = canvas.getContext('2d');
            context.drawImage(img, 0, 0);
            let digest = 0;
            for (const v of context.getImageData(0, 0, canvas.width, canvas.height).data) digest = (Math.imul(digest, 31) + v) | 0;
            resolve(`${canvas.width}x${canvas.height} ${digest}`);
          };
          img.onerror = () => resolve(null);
          img.src = url;
        });
      const base64 = text.slice(text.indexOf(',') + 1);
      const [expected, first, second] = [await read(text), await read(held.url), await read(held.url)];
      const madeUp = await read(held.url.replace(/[0-9a-f]{12}$/, '0'.repeat(12)));
      held.release();
      await t.invoke('get_startup_path'); // the release has arrived by the time this is answered
      const other = await t.invokeHeld('decode_image_preview', { path });
      return {
        url: held.url, type: held.type, size: held.size, bytes: base64.length / 4 * 3 - (base64.match(/=*$/)[0].length),
        expected, same: first === expected && second === expected,
        madeUp, released: await read(held.url), other: other.url,
      };
    }, tiff);
    assert.equal(value.type, 'image/png');
    assert.equal(value.size, value.bytes);
    assert.match(value.expected, new RegExp(`^${WIDTH}x${HEIGHT} `));
    assert.ok(value.same, 'each read shows the pixels of the data URL');
    assert.equal(value.madeUp, null, 'a made-up name finds nothing');
    assert.equal(value.released, null, 'nothing once let go');
    await driver.navigate().refresh();
    await waitFor(() => driver.executeScript('return document.readyState === "complete"'), { what: 'the page' });
    const later = await inPage(driver, (url) => new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve('shown');
      img.onerror = () => resolve(null);
      img.src = url;
    }), value.other);
    assert.equal(later.value, null, 'a new document cannot read what the old one kept');
    return value.url;
  };

  test('a kept reply, which waits for the page to take its bytes, is not overtaken by the answers after it', async () => {
    const { value } = await api(app.driver, (path) => new Promise((resolve) => {
      // Past the page-side API, which settles a handed-over reply a few steps later than a plain one.
      const arrived = [];
      const requests = [
        { kind: 'invoke', command: 'decode_image_preview', args: { path }, hold: true },
        { kind: 'invoke', command: 'get_startup_path', args: {} },
        { kind: 'invoke', command: 'nope', args: {} },
      ];
      requests.forEach((request, i) => {
        const id = 800000 + i;
        for (const kind of ['resolve', 'reject', 'handover'])
          document.addEventListener(`tolvia:${kind}:${id}`, () => {
            arrived.push(`${i} ${kind}`);
            if (arrived.length === requests.length) resolve(arrived);
          });
        document.dispatchEvent(new CustomEvent('tolvia:request', { detail: JSON.stringify({ id, ...request }) }));
      });
    }), tiff);
    assert.deepEqual(value, ['0 handover', '1 resolve', '2 reject']);
  });

  test('a kept reply comes into the page as its bytes, at an object URL', async () => {
    assert.match(await keptReply(app.driver), /^blob:tolvia:\/\/localhost\/[0-9a-f-]{36}$/);
  });

  test('without its page extension, the program keeps the reply at an address of the app origin', async () => {
    const alone = path.join(profile.dir, 'alone');
    await mkdir(alone, { recursive: true });
    const binary = path.join(alone, 'tolvia');
    await copyFile(PROGRAM, binary);
    await chmod(binary, 0o755);
    const other = await startProgram(screen, { args: [picture], profile, binary });
    try {
      assert.match(await keptReply(other.driver), /^tolvia:\/\/localhost\/\.held\/[0-9a-f]{32}$/);
    } finally {
      await other.stop();
    }
  });

  test('each part is served once, to the page that asked, and not after it reloads', async () => {
    const first = await handover('decode_image_preview', { path: tiff });
    assert.equal(first.type, 'image/png');
    assert.ok(first.parts.length > 1, 'fetched side by side');
    assert.match(first.parts[0], /^tolvia:\/\/localhost\/\.reply\/[0-9a-f]{32}$/);
    assert.equal((await fetchPart(first.parts[0])).value?.status, 200);
    assert.ok((await fetchPart(first.parts[0])).error, 'a second fetch of a part finds nothing');
    const made = first.parts[1].replace(/[0-9a-f]{32}$/, '0'.repeat(32));
    assert.ok((await fetchPart(made)).error, 'a made-up name finds nothing');
    await app.driver.navigate().refresh();
    await waitFor(() => app.driver.executeScript('return document.readyState === "complete"'), { what: 'the page' });
    assert.ok((await fetchPart(first.parts[1])).error, 'a new document cannot fetch the parts of the old one');
  });
});

describe('page services', () => {
  test('a call outside the allowed services is refused and has no effect', async () => {
    const refused = await rawRequest(app.driver, { kind: 'service', service: 'fs', command: 'remove', args: { path: picture } });
    assert.deepEqual(refused, { ok: false, value: 'fs.remove not allowed' });
    const other = await rawRequest(app.driver, { kind: 'service', service: 'shell', command: 'execute', args: {} });
    assert.deepEqual(other, { ok: false, value: 'shell.execute not allowed' });
    await access(picture);
  });

  test('the updater is registered and installs only a release its check offered', async () => {
    const { error } = await api(app.driver, () => window.__TOLVIA__.updater.downloadAndInstall(999, () => {}));
    assert.equal(error, 'no such release: check for updates first');
  });

  test('a file-system write to a path the save dialog did not return is refused', async () => {
    const target = path.join(profile.dir, 'written.png');
    const { error } = await api(app.driver, (p) => window.__TOLVIA__.fs.writeFile(p, new Uint8Array([1, 2, 3])), target);
    assert.match(error, /not allowed/);
    await assert.rejects(access(target));
  });

  test('the save dialog returns the picked path, which may then be written', async () => {
    const target = path.join(profile.dir, 'saved.png');
    const answer = api(app.driver, () =>
      window.__TOLVIA__.dialog.save({ defaultPath: 'edited.png', filters: [{ name: 'Image', extensions: ['png'] }] }),
    );
    const dialog = await waitFor(() => screen.xdotool('search', '--onlyvisible', '--name', '^Save File$'), {
      what: 'the save dialog',
    });
    await screen.xdotool('windowactivate', '--sync', dialog.split('\n')[0]);
    await screen.xdotool('key', '--clearmodifiers', 'ctrl+a');
    await typePathAndAccept(target);
    assert.deepEqual(await answer, { value: target });
    const bytes = [137, 80, 78, 71, 0, 255, 7];
    const written = await api(app.driver, (p, b) => window.__TOLVIA__.fs.writeFile(p, new Uint8Array(b)), target, bytes);
    assert.deepEqual(written, { value: null });
    assert.deepEqual([...(await readFile(target))], bytes);
  });

  test('the open dialog gives the chosen file, and none when cancelled', async () => {
    const open = () =>
      api(app.driver, () =>
        window.__TOLVIA__.dialog.open({
          title: '打开图片或视频',
          multiple: false,
          directory: false,
          filters: [{ name: '图片文件', extensions: ['png', 'jpg'] }, { name: '所有文件', extensions: ['*'] }],
        }),
      );
    const findDialog = () =>
      waitFor(() => screen.xdotool('search', '--onlyvisible', '--name', '打开图片或视频'), { what: 'the open dialog' });
    let answer = open();
    let dialog = await findDialog();
    await screen.xdotool('windowactivate', '--sync', dialog.split('\n')[0]);
    await screen.xdotool('key', '--clearmodifiers', 'ctrl+l');
    await typePathAndAccept(picture);
    assert.deepEqual(await answer, { value: picture });

    answer = open();
    dialog = await findDialog();
    await screen.xdotool('windowactivate', '--sync', dialog.split('\n')[0]);
    await screen.xdotool('key', 'Escape');
    assert.deepEqual(await answer, { value: null });
  });

  test('the window: title, always on top, full screen and maximised, each read back', async () => {
    const { value } = await api(app.driver, async () => {
      const w = window.__TOLVIA__.window;
      const seen = {};
      await w.setTitle('Tolvia - b.png');
      await w.setAlwaysOnTop(true);
      seen.pinned = await w.isAlwaysOnTop();
      await w.setAlwaysOnTop(false);
      seen.unpinned = await w.isAlwaysOnTop();
      await w.toggleMaximize();
      seen.maximised = await w.isMaximized();
      await w.toggleMaximize();
      seen.restored = await w.isMaximized();
      await w.setFullscreen(true);
      seen.fullscreen = await w.isFullscreen();
      await w.setFullscreen(false);
      seen.windowed = await w.isFullscreen();
      return seen;
    });
    assert.deepEqual(value, {
      pinned: true, unpinned: false, maximised: true, restored: false, fullscreen: true, windowed: false,
    });
    assert.equal(await screen.xdotool('getwindowname', app.window), 'Tolvia - b.png');
  });

  test('resize events reach a listener until it unsubscribes', async () => {
    await api(app.driver, async () => {
      window.__sizes = [];
      window.__stop = await window.__TOLVIA__.listen('resize', (size) => window.__sizes.push(size));
    });
    await screen.xdotool('windowsize', app.window, '900', '600');
    const sizes = await waitFor(async () => {
      const { value } = await api(app.driver, () => window.__sizes);
      return value.some((s) => s.width === 900 && s.height === 600) ? value : null;
    }, { what: 'a resize event' });
    assert.ok(sizes.length >= 1);
    await api(app.driver, () => window.__stop());
    await screen.xdotool('windowsize', app.window, '1100', '720');
    await sleep(300);
    const { value } = await api(app.driver, () => window.__sizes.length);
    assert.equal(value, sizes.length);
    const unknown = await api(app.driver, () => window.__TOLVIA__.listen('keydown', () => {}));
    assert.equal(unknown.error, 'unknown event keydown');
  });

  test('the opener takes mailto:, tel:, http: and https: only', async () => {
    assert.deepEqual(await api(app.driver, () => window.__TOLVIA__.opener.openUrl('https://example.test/direct')), {
      value: null,
    });
    const refused = await api(app.driver, () => window.__TOLVIA__.opener.openUrl('file:///etc/passwd'));
    assert.equal(refused.error, 'only mailto:, tel:, http: and https: addresses may be opened');
    await waitFor(async () => (await openedUrls()).includes('https://example.test/direct'), { what: 'the opened URL' });
    assert.ok(!(await openedUrls()).some((u) => u.startsWith('file:')));
  });

  test('a _blank link to https opens outside and the page stays; a file: link is left to the view', async () => {
    await api(app.driver, () => {
      for (const [id, href] of [['out', 'https://example.test/linked'], ['local', 'file:///etc/hostname']]) {
        const a = document.createElement('a');
        a.id = id;
        a.href = href;
        a.target = '_blank';
        a.textContent = id;
        a.style.cssText = 'position:fixed;z-index:2147483647;left:20px;font-size:30px;top:' + (id === 'out' ? 20 : 80) + 'px';
        document.body.append(a);
      }
    });
    const { By } = await import('selenium-webdriver');
    await app.driver.findElement(By.id('out')).click();
    await app.driver.findElement(By.id('local')).click();
    await waitFor(async () => (await openedUrls()).includes('https://example.test/linked'), { what: 'the link to open' });
    await sleep(300);
    assert.ok(!(await openedUrls()).some((u) => u.startsWith('file:')));
    assert.equal(new URL(await app.driver.getCurrentUrl()).protocol, 'tolvia:');
  });
});

// Before the drag areas: after the window manager has moved the window, a
// press and drag on a control can leave later drops refused under Xvfb (seen
// with WebKitGTK 2.50 and openbox, not every time).
describe('dropped files', () => {
  let source;
  before(async () => {
    const exe = path.join(profile.dir, 'drag_source');
    const flags = (await promisify(execFile)('pkg-config', ['--cflags', '--libs', 'gtk+-3.0'])).stdout.trim().split(/\s+/);
    await promisify(execFile)('cc', ['-o', exe, path.join(import.meta.dirname, 'helpers/drag_source.c'), ...flags]);
    const paths = [path.join(dir, 'notes.txt'), picture, path.join(dir, 'a.jpg')];
    source = spawn(exe, paths, { env: { ...screen.env, ...profile.env }, stdio: 'ignore' });
  });
  after(() => stopChild(source));

  test('reach the page in drop order, and the view stays on the page', async () => {
    await api(app.driver, async () => {
      window.__drops = [];
      await window.__TOLVIA__.listen('drag-drop', (e) => window.__drops.push(e));
    });
    const sourceWindow = (await waitFor(() => screen.xdotool('search', '--onlyvisible', '--name', '^drag-source$'))).split('\n')[0];
    await screen.xdotool('windowmove', '--sync', app.window, '0', '0');
    await screen.xdotool('windowmove', '--sync', sourceWindow, '1300', '100');
    await screen.xdotool('windowactivate', '--sync', sourceWindow);
    const where = async (w) => {
      const [, x, y] = (await screen.xdotool('getwindowgeometry', w)).match(/Position: (\d+),(\d+)/);
      return { x: Number(x), y: Number(y) };
    };
    const from = await where(sourceWindow), to = await where(app.window);
    await screen.xdotool('mousemove', String(from.x + 100), String(from.y + 100));
    await screen.xdotool('mousedown', '1');
    await sleep(100);
    // Past the drag threshold in small steps, so that the source starts its drag.
    for (let i = 1; i <= 4; i++) {
      await screen.xdotool('mousemove', String(from.x + 100 - i * 5), String(from.y + 100));
      await sleep(50);
    }
    const target = { x: to.x + 500, y: to.y + 300 };
    for (let i = 1; i <= 20; i++) {
      const x = from.x + 80 + ((target.x - from.x - 80) * i) / 20, y = from.y + 100 + ((target.y - from.y - 100) * i) / 20;
      await screen.xdotool('mousemove', String(Math.round(x)), String(Math.round(y)));
      await sleep(40);
    }
    // Wiggle over the page until the view reports the drag.
    await waitFor(async () => {
      await screen.xdotool('mousemove_relative', '--', '3', '3');
      await sleep(50);
      await screen.xdotool('mousemove_relative', '--', '-3', '-3');
      return (await api(app.driver, () => window.__drops.length)).value > 0;
    }, { what: 'the drag over the page', timeout: 10000 });
    await screen.xdotool('mouseup', '1');
    const drops = await waitFor(async () => {
      const { value } = await api(app.driver, () => window.__drops.filter((e) => e.type === 'drop'));
      return value.length ? value : null;
    }, { what: 'the drop event' });
    assert.deepEqual(drops, [{ type: 'drop', paths: [path.join(dir, 'notes.txt'), picture, path.join(dir, 'a.jpg')] }]);
    await sleep(300);
    assert.equal(await app.driver.getCurrentUrl(), APP_URL + 'index.html');
  });
});

describe('window-drag areas', () => {
  const position = async () => {
    const [, x, y] = (await screen.xdotool('getwindowgeometry', app.window)).match(/Position: (\d+),(\d+)/);
    return { x: Number(x), y: Number(y) };
  };
  before(async () => {
    await api(app.driver, () => {
      const area = document.createElement('div');
      area.setAttribute('data-tolvia-drag-region', '');
      area.style.cssText = 'position:fixed;z-index:2147483647;left:0;top:0;width:400px;height:60px;background:#345';
      const button = document.createElement('button');
      button.textContent = 'stay';
      button.style.cssText = 'position:absolute;left:300px;top:10px;width:80px;height:40px';
      area.append(button);
      document.body.append(area);
    });
  });

  test('a second press toggles maximised', async () => {
    const start = await position();
    await screen.xdotool('mousemove', String(start.x + 100), String(start.y + 30));
    await screen.xdotool('click', '--repeat', '2', '--delay', '60', '1');
    await waitFor(async () => (await api(app.driver, () => window.__TOLVIA__.window.isMaximized())).value, {
      what: 'the window to be maximised',
      timeout: 3000,
    });
    await api(app.driver, () => window.__TOLVIA__.window.toggleMaximize());
  });

  test('a press and move on an area moves the window; on a button inside it does not', async () => {
    const start = await position();
    await screen.xdotool('mousemove', String(start.x + 100), String(start.y + 30));
    await screen.xdotool('mousedown', '1');
    await sleep(200);
    for (let i = 1; i <= 5; i++) {
      await screen.xdotool('mousemove', String(start.x + 100 + i * 30), String(start.y + 30 + i * 16));
      await sleep(30);
    }
    await screen.xdotool('mouseup', '1');
    const moved = await waitFor(async () => {
      const now = await position();
      return now.x !== start.x ? now : null;
    }, { what: 'the window to move', timeout: 3000 });
    assert.ok(Math.abs(moved.x - start.x - 150) <= 10 && Math.abs(moved.y - start.y - 80) <= 10, JSON.stringify({ start, moved }));

    await screen.xdotool('mousemove', String(moved.x + 340), String(moved.y + 30));
    await screen.xdotool('mousedown', '1');
    await screen.xdotool('mousemove', String(moved.x + 400), String(moved.y + 90));
    await screen.xdotool('mouseup', '1');
    await sleep(300);
    assert.deepEqual(await position(), moved);
  });
});

describe('who can reach the bridge', () => {
  test('an inner frame of the page gets no API and no answer', async () => {
    await api(
      app.driver,
      () =>
        new Promise((resolve) => {
          const frame = document.createElement('iframe');
          frame.src = '/index.html';
          frame.onload = resolve;
          document.body.append(frame);
        }),
    );
    const { value } = await api(app.driver, () => {
      const w = document.querySelector('iframe').contentWindow;
      return [typeof w.__TOLVIA__, typeof w.__TOLVIA_DESKTOP__, typeof w.webkit];
    });
    assert.deepEqual(value, ['undefined', 'undefined', 'undefined']);
    assert.deepEqual(
      await rawRequest(app.driver, { kind: 'invoke', command: 'get_startup_path', args: {} }, 'frame'),
      { unanswered: true },
    );
  });

  test('a page at another origin cannot reach the IPC', async () => {
    await app.driver.get(`http://127.0.0.1:${server.address().port}/`);
    try {
      const { value } = await api(app.driver, () => [
        typeof window.__TOLVIA__,
        typeof window.__TOLVIA_DESKTOP__,
        typeof window.webkit,
      ]);
      assert.deepEqual(value, ['undefined', 'undefined', 'undefined']);
      assert.deepEqual(await rawRequest(app.driver, { kind: 'invoke', command: 'get_startup_path', args: {} }), {
        unanswered: true,
      });
    } finally {
      await app.driver.get(APP_URL);
    }
    const back = await api(app.driver, () => window.__TOLVIA__.invoke('get_startup_path'));
    assert.deepEqual(back, { value: picture });
  });
});
