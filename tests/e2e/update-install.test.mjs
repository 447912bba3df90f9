// The update flow in the real program: a build of it whose update service asks a local HTTPS
// server (127.0.0.1:47829, certificate from the build's test authority) and checks packages
// against the build's test key. Packages are signed by the minisign program; the desktop's
// installer is a test handler, made the default for Debian packages, that records what it gets.
// The program is started by the test itself, so its exit status is seen, and driven through its
// inspector.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { chmod, mkdir, mkdtemp, readFile, readdir, rename, rm, writeFile } from 'node:fs/promises';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { Builder, By, Key } from 'selenium-webdriver';
import { ROOT, inPage, isListening, makeProfile, sleep, startDisplay, stopChild, waitFor } from './harness.mjs';

const VARIANT = path.join(ROOT, 'build/tolvia_update_variant');
const KEYS = path.join(ROOT, 'build/update-variant');
const PORT = 47829;
const run = promisify(execFile);

let screen, site, server, pkg, goodSignature, otherSignature;

const base64Of = async (file) => (await readFile(file)).toString('base64');
async function sign(file) {
  await run('minisign', ['-S', '-q', '-s', path.join(KEYS, 'minisign.key'), '-t', 'tolvia 0.3.0', '-m', file, '-x', `${file}.minisig`]);
  return base64Of(`${file}.minisig`);
}
async function serve(routes) {
  await writeFile(path.join(site, 'routes.new'), JSON.stringify(routes));
  await rename(path.join(site, 'routes.new'), path.join(site, 'routes.json'));
}
function manifest(signature) {
  return {
    version: '0.3.0',
    notes: 'Faster start',
    pub_date: '2026-12-01T10:00:00Z',
    platforms: { 'linux-x86_64-deb': { url: `https://127.0.0.1:${PORT}/releases/tolvia_0.3.0_amd64.deb`, signature } },
  };
}
async function serveRelease(signature) {
  await writeFile(path.join(site, 'latest.json'), JSON.stringify(manifest(signature)));
  // Paced, so the progress banner is seen moving.
  await serve({
    '/latest.json': { file: 'latest.json' },
    '/releases/tolvia_0.3.0_amd64.deb': { file: 'tolvia_0.3.0_amd64.deb', chunk: 65536, delay: 0.05 },
  });
}

before(async () => {
  assert.ok(existsSync(VARIANT), 'build/tolvia_update_variant is built with the tests');
  screen = await startDisplay();
  site = await mkdtemp(path.join(tmpdir(), 'tolvia-release-'));
  pkg = path.join(site, 'tolvia_0.3.0_amd64.deb');
  await writeFile(pkg, randomBytes(2 * 1024 * 1024));
  await writeFile(path.join(site, 'other.deb'), randomBytes(1000));
  goodSignature = await sign(pkg);
  otherSignature = await sign(path.join(site, 'other.deb'));
  await serve({});
  server = spawn('python3', [path.join(ROOT, 'tests/update/release_server.py'), '--port', String(PORT),
    '--cert', path.join(KEYS, 'server.pem'), '--key', path.join(KEYS, 'server.key'), '--routes', path.join(site, 'routes.json')],
  { stdio: ['ignore', 'pipe', 'inherit'] });
  await waitFor(() => isListening(PORT), { what: 'the release server' });
});
after(async () => {
  await stopChild(server);
  await screen?.stop();
  if (site) await rm(site, { recursive: true, force: true });
});

/** A profile whose default application for Debian packages records the path it is given. */
async function profileWithInstaller() {
  const profile = await makeProfile();
  const record = path.join(profile.dir, 'received');
  const handler = path.join(profile.dir, 'installer.sh');
  await writeFile(handler, `#!/bin/sh\ncp "$1" "${record}.deb"\nprintf '%s' "$1" > "${record}.new"\nmv "${record}.new" "${record}.txt"\n`);
  await chmod(handler, 0o755);
  await mkdir(path.join(profile.env.XDG_DATA_HOME, 'applications'), { recursive: true });
  await writeFile(path.join(profile.env.XDG_DATA_HOME, 'applications/test-installer.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test installer\nExec=${handler} %f\nMimeType=application/vnd.debian.binary-package;\n`);
  await mkdir(profile.env.XDG_CONFIG_HOME, { recursive: true });
  await writeFile(path.join(profile.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\napplication/vnd.debian.binary-package=test-installer.desktop\n');
  const temp = path.join(profile.dir, 'tmp');
  await mkdir(temp);
  return { ...profile, record, temp, env: { ...profile.env, TMPDIR: temp } };
}

/** Starts the program as our own child and drives it through its inspector. */
async function startVariant(profile) {
  const inspector = 47831, driverPort = 47832;
  const child = spawn(VARIANT, ['--automation'], {
    env: { ...screen.env, ...profile.env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}` },
    stdio: 'ignore',
  });
  const exit = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  await waitFor(() => isListening(inspector), { what: 'the program' });
  const driverProcess = spawn('WebKitWebDriver', [`--port=${driverPort}`, `--target=127.0.0.1:${inspector}`], { stdio: 'ignore' });
  await waitFor(() => isListening(driverPort), { what: 'WebKitWebDriver' });
  const driver = await new Builder().usingServer(`http://127.0.0.1:${driverPort}`).withCapabilities({ browserName: 'Tolvia' }).build();
  await waitFor(() => driver.executeScript('return document.readyState === "complete"'), { what: 'the page' });
  return {
    driver,
    child,
    exit,
    query: (fn) => inPage(driver, fn).then((r) => r.value),
    click: async (css) => (await driver.findElement(By.css(css))).click(),
    async stop() {
      await Promise.race([driver.quit().catch(() => {}), sleep(3000)]);
      await stopChild(driverProcess);
      await stopChild(child);
    },
  };
}

// Watches the banner's text from now on, as the page shows it.
const watchBanner = () => {
  window.__banner = [];
  const note = () => {
    const text = document.querySelector('.update-banner-text')?.textContent;
    if (text && window.__banner.at(-1) !== text) window.__banner.push(text);
  };
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  note();
};

test('a manual check offers the newer release; "立即更新" downloads it with progress, the installer gets the verified package and the program exits 0', async () => {
  await serve({ '/latest.json': { status: 204 } });
  const profile = await profileWithInstaller();
  const app = await startVariant(profile);
  try {
    // The silent check found nothing; then the release comes out.
    await waitFor(() => app.query(() => performance.now() > 4000), { what: 'the silent check' });
    assert.equal(await app.query(() => document.querySelector('.update-banner')), null);
    await serveRelease(goodSignature);

    await app.click('.toolbar-actions .icon-btn:last-child');
    await app.click('.settings-update-btn');
    const message = await waitFor(() => app.query(() => document.querySelector('.settings-update-msg')?.textContent), { what: 'the check' });
    assert.equal(message, '发现新版本 v0.3.0');
    assert.equal(await app.query(() => document.querySelector('.update-banner-text')?.textContent), '发现新版本 v0.3.0');

    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(() => app.query(() => document.querySelector('.settings-panel') === null), { what: 'the panel to close' });
    await app.query(watchBanner);
    await app.click('.update-banner-btn:not(.ghost)');
    // The banner is read while the program lives; it ends once the installer has the package.
    let seen = [];
    const end = Date.now() + 60000;
    while (app.child.exitCode === null && app.child.signalCode === null && Date.now() < end) {
      seen = (await app.query(() => window.__banner).catch(() => null)) || seen;
      await sleep(100);
    }
    assert.deepEqual(await Promise.race([app.exit, sleep(1000).then(() => `still running, the banner read ${seen.join(' | ')}`)]),
      { code: 0, signal: null });

    const percents = seen.slice(1).map((text) => {
      const m = text.match(/^正在更新到 v0\.3\.0… (\d+)%$/);
      assert.ok(m, text);
      return Number(m[1]);
    });
    assert.equal(seen[0], '发现新版本 v0.3.0');
    assert.ok(percents.some((p) => p > 0 && p < 100), `the banner advanced: ${seen.join(' | ')}`);
    assert.deepEqual([...percents].sort((a, b) => a - b), percents);

    const received = await waitFor(() => readFile(`${profile.record}.txt`, 'utf8').catch(() => null), { what: 'the installer' });
    assert.match(received, new RegExp(`^${profile.temp}/tolvia-update-[^/]+/tolvia_0\\.3\\.0_amd64\\.deb$`));
    assert.ok((await readFile(`${profile.record}.deb`)).equals(await readFile(pkg)));
  } finally {
    await app.stop();
    await profile.remove();
  }
});

test('the silent check shows the offer by itself; a package that fails its signature check is not installed, and the program goes on', async () => {
  await serveRelease(otherSignature);
  const profile = await profileWithInstaller();
  const app = await startVariant(profile);
  try {
    const shownAt = await waitFor(
      () => app.query(() => document.querySelector('.update-banner-text')?.textContent === '发现新版本 v0.3.0' && performance.now()),
      { what: 'the offer banner' },
    );
    assert.ok(shownAt >= 2500, `shown at ${shownAt} ms`);

    await app.click('.update-banner-btn:not(.ghost)');
    await waitFor(() => app.query(() => document.querySelector('.update-banner') === null), { timeout: 30000, what: 'the banner to go' });
    await app.click('.toolbar-actions .icon-btn:last-child');
    assert.equal(await app.query(() => document.querySelector('.settings-update-msg')?.textContent), '更新失败');
    assert.equal(app.child.exitCode, null);
    assert.deepEqual(await readdir(profile.temp), []);
    assert.equal(existsSync(`${profile.record}.txt`), false);
  } finally {
    await app.stop();
    await profile.remove();
  }
});
