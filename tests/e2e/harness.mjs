// Drives the real program: an X server of its own (Xvfb) with a window
// manager (openbox), WebKitWebDriver starting build/tolvia --automation, and
// a clean teardown that leaves no process behind.
import { spawn, execFile } from 'node:child_process';
import { mkdtemp, rm, writeFile, readFile, readdir } from 'node:fs/promises';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import zlibModule from 'node:zlib';
import { Builder } from 'selenium-webdriver';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const PROGRAM = path.join(ROOT, 'build/tolvia');
export const APP_URL = 'tolvia://localhost/';

const run = promisify(execFile);

// Whatever the harness started is ended when the test process ends, even
// when it ends by an uncaught error.
const live = new Set();
const drivenPrograms = new Set(); // started by a driver, so not our children
function track(child) {
  live.add(child);
  child.once('exit', () => live.delete(child));
  return child;
}
process.once('exit', () => {
  for (const child of live) child.kill('SIGKILL');
  for (const pid of drivenPrograms) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
});
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Polls check() until it gives a truthy value or the time runs out. */
export async function waitFor(check, { timeout = 15000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await sleep(interval);
  }
}

function exited(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve({ code: child.exitCode, signal: child.signalCode });
    else child.once('exit', (code, signal) => resolve({ code, signal }));
  });
}

/** Ends a child: SIGTERM, then SIGKILL after a grace period; always reaped. */
export async function stopChild(child, graceMs = 3000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const done = exited(child);
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), graceMs);
  await done;
  clearTimeout(timer);
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** True when something accepts connections on 127.0.0.1:port. */
export function isListening(port) {
  return new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

/** The process ids whose parent is pid. */
export async function childrenOf(pid) {
  const found = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = await readFile(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) found.push(Number(entry));
    } catch {
      // the process ended meanwhile
    }
  }
  return found;
}

/** A process's environment as an object. */
export async function environmentOf(pid) {
  const text = await readFile(`/proc/${pid}/environ`, 'latin1');
  return Object.fromEntries(
    text
      .split('\0')
      .filter(Boolean)
      .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]),
  );
}

export async function commandOf(pid) {
  return (await readFile(`/proc/${pid}/cmdline`, 'utf8')).split('\0').filter(Boolean);
}

/** An X server with openbox on a display of its own. */
export async function startDisplay({ width = 1600, height = 1000 } = {}) {
  const xvfb = track(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  }));
  const number = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 10000);
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(text.trim());
      }
    });
    xvfb.once('exit', () => reject(new Error('Xvfb ended at start')));
  });
  const display = `:${number}`;
  const env = { ...process.env, DISPLAY: display };
  delete env.WAYLAND_DISPLAY;
  const wm = track(spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' }));
  // The window manager is up once it has claimed the root window. A display that never comes up
  // is taken down again: its server would keep the test process alive after the failure.
  try {
    await waitFor(
      async () => (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env })).stdout.includes('window id'),
      { what: 'openbox' },
    );
  } catch (error) {
    await stopChild(wm);
    await stopChild(xvfb);
    throw error;
  }
  return {
    display,
    env,
    xdotool: async (...args) => (await run('xdotool', args, { env })).stdout.trim(),
    xprop: async (...args) => (await run('xprop', args, { env })).stdout.trim(),
    async stop() {
      await stopChild(wm);
      await stopChild(xvfb);
    },
  };
}

/** A profile folder of its own: the program's data, cache and config. */
export async function makeProfile() {
  const dir = await mkdtemp(path.join(tmpdir(), 'tolvia-e2e-'));
  return {
    dir,
    env: {
      HOME: dir,
      XDG_DATA_HOME: path.join(dir, 'data'),
      XDG_CACHE_HOME: path.join(dir, 'cache'),
      XDG_CONFIG_HOME: path.join(dir, 'config'),
      GTK_USE_PORTAL: '0',
      NO_AT_BRIDGE: '1',
    },
    // The web processes may still be writing their caches for a moment after the program ends.
    remove: () => rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }),
  };
}

/**
 * Starts the program under WebKitWebDriver on the given display with the
 * given arguments (after --automation) and environment. The program's page is
 * loaded when this returns.
 */
export async function startProgram(screen, { args = [], env = {}, profile, binary = PROGRAM } = {}) {
  const ownProfile = !profile;
  profile = profile || (await makeProfile());
  const port = await freePort();
  const driverEnv = { ...screen.env, ...profile.env, ...env };
  const driverProcess = track(spawn('WebKitWebDriver', [`--port=${port}`], { env: driverEnv, stdio: 'ignore' }));
  await waitFor(() => isListening(port), { what: 'WebKitWebDriver' });
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({
      browserName: 'Tolvia',
      'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] },
    })
    .build();
  const [pid] = await waitFor(
    async () => {
      const kids = [];
      for (const kid of await childrenOf(driverProcess.pid))
        if ((await commandOf(kid).catch(() => []))[0] === binary) kids.push(kid);
      return kids.length ? kids : null;
    },
    { what: 'the program process' },
  );
  drivenPrograms.add(pid);
  const window = await waitFor(() => screen.xdotool('search', '--onlyvisible', '--pid', String(pid)), {
    what: 'the program window',
  });
  await waitFor(() => driver.executeScript('return document.readyState === "complete"'), { what: 'the page' });
  return {
    driver,
    pid,
    window: window.split('\n')[0],
    profile,
    async stop() {
      try {
        await Promise.race([driver.quit(), sleep(5000)]);
      } catch {
        // the program may have gone already
      }
      await waitFor(async () => !(await childrenOf(driverProcess.pid)).includes(pid), {
        timeout: 5000,
        what: 'the program to end',
      }).catch(() => process.kill(pid, 'SIGKILL'));
      drivenPrograms.delete(pid);
      await stopChild(driverProcess);
      if (ownProfile) await profile.remove();
    },
  };
}

/** Starts the program directly (no driver), e.g. for exit codes or a second instance. */
export function spawnProgram(screen, { args = [], env = {}, profile, cwd }) {
  const child = track(spawn(PROGRAM, args, {
    cwd,
    env: { ...screen.env, ...(profile ? profile.env : {}), ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  }));
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  return {
    child,
    stderr: () => stderr,
    exited: () => exited(child),
    stop: () => stopChild(child),
  };
}

/** Runs an async function in the page and returns its result; a rejection comes back as {error}. */
export async function inPage(driver, fn, ...args) {
  const result = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const fn = ${fn.toString()};
     Promise.resolve().then(() => fn(...Array.from(arguments).slice(0, -1))).then(
       (value) => done({ value }),
       (error) => done({ error: typeof error === 'string' ? error : String(error && error.message || error) }));`,
    ...args,
  );
  return result;
}

/** A PNG of the driven program's window as the screen shows it, after the page has painted. */
export async function screenshot(screen, app, file) {
  // The first frame after a change can be stale: wait for two.
  await app.driver.executeAsyncScript(
    'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));',
  );
  // Read from the screen, as a user sees it: the web view fills the window, so its pixels are
  // the page's. (The driver's own snapshot never returns while a video shows in WebKit's
  // shared-memory renderer.)
  const { stdout: png } = await run('import', ['-window', app.window, '-depth', '8', 'PNG24:-'], {
    env: screen.env,
    encoding: 'buffer',
    maxBuffer: 64 << 20,
  });
  if (file) await writeFile(file, png);
  return png;
}

/** A PNG of width x height RGBA pixels, each pixel(x, y) -> [r, g, b, a]. */
export function pngOf(width, height, pixel) {
  const { deflateSync, crc32 } = zlibModule;
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) rows.set(pixel(x, y), y * (width * 4 + 1) + 1 + x * 4);
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
