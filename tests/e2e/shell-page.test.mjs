// The embedded page under its security policy, and local files for the page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { execFile } from 'node:child_process';
import { readFile, symlink, truncate, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { APP_URL, inPage, makeProfile, pngOf, startDisplay, startProgram } from './harness.mjs';

const LOOPBACK = [47821, 47822, 47823, 47824, 47825].map((p) => `http://127.0.0.1:${p}`).join(' ');
const POLICY =
  "default-src 'self'; " +
  'img-src \'self\' asset: http://asset.localhost https://asset.localhost data: blob:; ' +
  `media-src 'self' asset: http://asset.localhost https://asset.localhost blob: ${LOOPBACK}; ` +
  "style-src 'self' 'unsafe-inline'; " +
  `connect-src 'self' ${LOOPBACK} https://github.com https://objects.githubusercontent.com ` +
  'https://release-assets.githubusercontent.com';

// 3 x 2 pixels, each of its own colour.
const COLOURS = [
  [255, 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 255],
  [255, 255, 0, 255], [0, 255, 255, 255], [255, 0, 255, 255],
];

let screen, app, files, server, serverHits = 0, picture;
before(async () => {
  screen = await startDisplay();
  files = await makeProfile();
  picture = path.join(files.dir, 'a picture #1 (100%).png');
  await writeFile(picture, pngOf(3, 2, (x, y) => COLOURS[y * 3 + x]));
  server = createServer((req, res) => {
    serverHits++;
    res.end('reached');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  app = await startProgram(screen);
});
after(async () => {
  await app?.stop();
  await screen?.stop();
  await files?.remove();
  server?.close();
});

const assetUrl = (p) => 'asset://localhost/' + encodeURIComponent(p);

describe('the app origin', () => {
  test('serves the page with its content type and the exact security policy', async () => {
    const { value } = await inPage(app.driver, async () => {
      const page = await fetch('/');
      const icon = await fetch('/tolvia.svg');
      const script = document.querySelector('script[type=module]');
      return {
        type: page.headers.get('content-type'),
        policy: page.headers.get('content-security-policy'),
        hasRoot: (await page.text()).includes('<div id="root"></div>'),
        iconType: icon.headers.get('content-type'),
        iconPolicy: icon.headers.get('content-security-policy'),
        scriptType: (await fetch(script.src)).headers.get('content-type'),
        scriptPath: new URL(script.src).pathname,
        lang: document.documentElement.lang,
        title: document.title,
      };
    });
    assert.equal(value.type, 'text/html');
    assert.equal(value.policy, POLICY);
    assert.equal(value.hasRoot, true);
    assert.equal(value.iconType, 'image/svg+xml');
    assert.equal(value.iconPolicy, null);
    assert.equal(value.scriptType, 'text/javascript');
    assert.match(value.scriptPath, /^\/assets\/.+\.js$/);
    assert.equal(value.lang, 'zh-CN');
    assert.equal(value.title, 'Tolvia');
  });

  test('blocks an inline script and a fetch to an origin the policy does not name', async () => {
    const { value } = await inPage(
      app.driver,
      (url) =>
        new Promise((resolve) => {
          const seen = [];
          document.addEventListener('securitypolicyviolation', (e) => seen.push(e.violatedDirective));
          window.__inlineRan = false;
          const s = document.createElement('script');
          s.textContent = 'window.__inlineRan = true';
          document.head.append(s);
          fetch(url).then(
            () => resolve({ fetched: true, ran: window.__inlineRan, seen }),
            () => setTimeout(() => resolve({ fetched: false, ran: window.__inlineRan, seen }), 100),
          );
        }),
      `http://127.0.0.1:${server.address().port}/`,
    );
    assert.equal(value.ran, false);
    assert.equal(value.fetched, false);
    assert.equal(serverHits, 0);
    assert.ok(value.seen.some((d) => d.startsWith('script-src')), value.seen.join());
    assert.ok(value.seen.includes('connect-src'), value.seen.join());
  });

  test('a name that is no asset serves index.html, under the policy', async () => {
    await app.driver.get(APP_URL + 'no/such/page');
    const { value } = await inPage(app.driver, async () => {
      const r = await fetch('/missing-name');
      return {
        root: !!document.getElementById('root'),
        desktop: window.__TOLVIA_DESKTOP__,
        text: (await r.text()).includes('<div id="root"></div>'),
        policy: r.headers.get('content-security-policy') !== null,
      };
    });
    assert.deepEqual(value, { root: true, desktop: true, text: true, policy: true });
    await app.driver.get(APP_URL);
  });
});

describe('the local-file scheme', () => {
  test('a picture loaded cross-origin can be read back from a canvas', async () => {
    const { value, error } = await inPage(
      app.driver,
      (src) =>
        new Promise((resolve, reject) => {
          const img = new Image();
          img.crossOrigin = 'anonymous';
          img.onload = () => {
            const canvas = document.createElement('canvas');
            canvas.width = img.naturalWidth;
            canvas.height = img.naturalHeight;
            const ctx = canvas.getContext('2d');
            ctx.drawImage(img, 0, 0);
            resolve(Array.from(ctx.getImageData(0, 0, canvas.width, canvas.height).data));
          };
          img.onerror = () => reject('the picture did not load');
          img.src = src;
        }),
      await inPage(app.driver, (p) => window.__TOLVIA__.convertFileSrc(p), picture).then((r) => r.value),
    );
    assert.equal(error, undefined);
    assert.deepEqual(value, COLOURS.flat());
  });

  test('answers byte ranges with 206, CORS headers, 404 for a missing file and refuses "../"', async () => {
    await app.driver.get(assetUrl(picture));
    const size = pngOf(3, 2, (x, y) => COLOURS[y * 3 + x]).length;
    const { value } = await inPage(
      app.driver,
      async (missing, climbing) => {
        const whole = await fetch(location.href);
        const part = await fetch(location.href, { headers: { Range: 'bytes=1-3' } });
        const tail = await fetch(location.href, { headers: { Range: 'bytes=-4' } });
        const beyond = await fetch(location.href, { headers: { Range: 'bytes=99999-' } });
        const headers = (r) => Object.fromEntries(r.headers.entries());
        return {
          whole: { status: whole.status, headers: headers(whole), length: (await whole.arrayBuffer()).byteLength },
          part: { status: part.status, headers: headers(part), text: await part.text() },
          tail: { status: tail.status, range: tail.headers.get('content-range') },
          beyond: { status: beyond.status, range: beyond.headers.get('content-range') },
          missing: (await fetch(missing)).status,
          climbing: (await fetch(climbing)).status,
        };
      },
      assetUrl(path.join(path.dirname(picture), 'no such file.png')),
      // a real file, named through a parent step
      assetUrl(`${path.dirname(picture)}/../${path.basename(path.dirname(picture))}/${path.basename(picture)}`),
    );
    await app.driver.get(APP_URL);
    assert.equal(value.whole.status, 200);
    assert.equal(value.whole.length, size);
    assert.equal(value.whole.headers['content-type'], 'image/png');
    assert.equal(value.whole.headers['access-control-allow-origin'], 'tolvia://localhost');
    assert.equal(value.whole.headers['accept-ranges'], 'bytes');
    assert.match(value.whole.headers['access-control-expose-headers'], /Content-Range/);
    assert.equal(value.part.status, 206);
    assert.equal(value.part.headers['content-range'], `bytes 1-3/${size}`);
    assert.equal(value.part.headers['content-length'], '3');
    assert.equal(value.part.text, 'PNG');
    assert.deepEqual(value.tail, { status: 206, range: `bytes ${size - 4}-${size - 1}/${size}` });
    assert.deepEqual(value.beyond, { status: 416, range: `bytes */${size}` });
    assert.equal(value.missing, 404);
    assert.equal(value.climbing, 403);
  });

  // Files that are not what a picture's name promises.
  test('a device or a FIFO in a picture\'s place is refused at once; an endless file of size 0 sends nothing', async () => {
    const zero = path.join(files.dir, 'zero.png');
    const pagemap = path.join(files.dir, 'pagemap.png');
    const fifo = path.join(files.dir, 'pipe.png');
    await symlink('/dev/zero', zero);
    await symlink('/proc/self/pagemap', pagemap);
    await promisify(execFile)('mkfifo', [fifo]);
    await app.driver.get(assetUrl(picture)); // the scheme's own origin: fetches need no CORS
    const { value, error } = await inPage(
      app.driver,
      (urls) =>
        Promise.all(
          urls.map(async (url) => {
            // Only a guard: an endless reply would never settle otherwise.
            const stop = new AbortController();
            const guard = setTimeout(() => stop.abort(), 10000);
            try {
              const r = await fetch(url, { signal: stop.signal });
              return { status: r.status, length: (await r.arrayBuffer()).byteLength, header: r.headers.get('content-length') };
            } catch (e) {
              return { failed: String(e) };
            } finally {
              clearTimeout(guard);
            }
          }),
        ),
      [zero, fifo, pagemap].map(assetUrl),
    );
    await app.driver.get(APP_URL);
    assert.equal(error, undefined);
    assert.deepEqual(value, [
      { status: 403, length: 0, header: null },
      { status: 403, length: 0, header: null },
      { status: 200, length: 0, header: '0' },
    ]);
    const startup = await inPage(app.driver, () => window.__TOLVIA__.invoke('get_startup_path'));
    assert.deepEqual(startup, { value: null });
  });

  test('a range of a gigabyte is streamed: other requests are served meanwhile and memory stays small', async () => {
    const big = path.join(files.dir, 'big.png');
    await writeFile(big, pngOf(3, 2, (x, y) => COLOURS[y * 3 + x]));
    await truncate(big, 1 << 30); // a hole: no disk, and fast to read
    const peak = async () => Number((await readFile(`/proc/${app.pid}/status`, 'utf8')).match(/VmHWM:\s+(\d+) kB/)[1]) * 1024;
    await app.driver.get(assetUrl(picture));
    const before = await peak();
    const { value, error } = await inPage(
      app.driver,
      async (url) => {
        const r = await fetch(url, { headers: { Range: 'bytes=0-1073741822' } });
        const reader = r.body.getReader();
        const first = await reader.read();
        // Served by the main loop while the range is still being sent.
        const other = await fetch(location.href);
        const otherLength = (await other.arrayBuffer()).byteLength;
        await reader.cancel();
        return {
          status: r.status,
          length: r.headers.get('content-length'),
          range: r.headers.get('content-range'),
          start: Array.from(first.value.slice(0, 4)),
          other: [other.status, otherLength],
        };
      },
      assetUrl(big),
    );
    const grown = (await peak()) - before;
    await app.driver.get(APP_URL);
    assert.equal(error, undefined);
    assert.deepEqual(value, {
      status: 206,
      length: '1073741823',
      range: `bytes 0-1073741822/${1 << 30}`,
      start: [137, 80, 78, 71],
      other: [200, pngOf(3, 2, (x, y) => COLOURS[y * 3 + x]).length],
    });
    assert.ok(grown < 256 << 20, `the program grew by ${grown >> 20} MiB`);
  });
});
