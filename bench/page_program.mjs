// What the program benchmarks share: a display of their own, a profile for
// both viewers, starting a viewer and timing until its window shows up.
import { spawn, execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { makeProfile, startDisplay, stopChild, waitFor } from '../tests/e2e/harness.mjs';

export { makeProfile, startDisplay, waitFor };
const run = promisify(execFile);

export const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
export const ms = (v) => `${v.toFixed(0)} ms`;
export const now = () => Number(process.hrtime.bigint()) / 1e6;

/** The environment both viewers run in: the display, one profile, no session bus. */
export function viewerEnv(screen, profile) {
  const env = { ...screen.env, ...profile.env };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  return env;
}

/**
 * Starts a viewer and resolves once a window whose name matches `title`
 * exists, with the milliseconds since the exec and the window id. `xdotool
 * search --sync` retries only every half second, so the search is repeated
 * here every few milliseconds instead.
 */
export async function startTimed(screen, env, command, args, title) {
  const start = now();
  const child = spawn(command, args, { env, stdio: 'ignore' });
  const window = await waitFor(
    async () => (await run('xdotool', ['search', '--name', title], { env: screen.env })).stdout.trim().split('\n')[0],
    { interval: 3, timeout: 30000, what: `a window named ${title}` },
  );
  return { elapsed: now() - start, window, stop: () => stopChild(child) };
}

/**
 * Reads single pixels of the screen through Xlib: a small Python helper that
 * stays up, so that one reading costs well under a millisecond.
 */
export function pixelReader(screen) {
  const helper = spawn('python3', ['-u', '-c', PIXEL_HELPER], { env: screen.env, stdio: ['pipe', 'pipe', 'inherit'] });
  let pending = [];
  let buffer = '';
  helper.stdout.on('data', (chunk) => {
    buffer += chunk;
    let end;
    while ((end = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, end);
      buffer = buffer.slice(end + 1);
      pending.shift()?.(line.split(' ').map(Number));
    }
  });
  return {
    at: (x, y) => new Promise((resolve) => {
      pending.push(resolve);
      helper.stdin.write(`${Math.round(x)} ${Math.round(y)}\n`);
    }),
    stop: () => stopChild(helper),
  };
}

const PIXEL_HELPER = `
import ctypes, sys
x11 = ctypes.CDLL('libX11.so.6')
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.c_void_p]
d = x11.XOpenDisplay(None)
root = x11.XDefaultRootWindow(d)
for line in sys.stdin:
    x, y = map(int, line.split())
    img = x11.XGetImage(d, root, x, y, 1, 1, 0xffffffff, 2)
    p = x11.XGetPixel(img, 0, 0)
    x11.XDestroyImage(img)
    print((p >> 16) & 255, (p >> 8) & 255, p & 255)
`;

const near = (p, colour, tolerance) => p.every((v, i) => Math.abs(v - colour[i]) <= tolerance);

/**
 * Resolves with the milliseconds from `since` until the pixel at the given
 * place of `window` (fractions of its width and height) shows `colour`. The
 * window's place is read again on every look, as a viewer may still move or
 * resize it.
 */
export async function paintedAfter(screen, pixels, window, colour, since, { x = 0.4, y = 0.5, tolerance = 40, what = 'the picture', timeout = 30000 } = {}) {
  await waitFor(async () => {
    const g = await geometryOf(screen, window);
    return near(await pixels.at(g.x + g.width * x, g.y + g.height * y), colour, tolerance);
  }, { interval: 1, timeout, what: `${what} to be painted` });
  return now() - since;
}

/** Starts a viewer and resolves once its picture is painted, timed from the exec. */
export async function startPainted(screen, env, pixels, command, args, title, colour, where) {
  const started = await startTimed(screen, env, command, args, title);
  const since = now() - started.elapsed;
  return { ...started, elapsed: await paintedAfter(screen, pixels, started.window, colour, since, where) };
}

/**
 * Raises and focuses `window`, presses `key` there and resolves with the
 * milliseconds from the key until the picture of `colour` is painted.
 */
export async function keyToPainted(screen, pixels, window, key, colour, where) {
  await run('xdotool', ['windowactivate', '--sync', window], { env: screen.env });
  const since = now();
  await run('xdotool', ['key', key], { env: screen.env });
  return paintedAfter(screen, pixels, window, colour, since, where);
}

/** The window's outer position and size on the screen. */
export async function geometryOf(screen, window) {
  const text = (await run('xwininfo', ['-id', window], { env: screen.env })).stdout;
  const get = (label) => Number(text.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: get('Absolute upper-left X'), y: get('Absolute upper-left Y'), width: get('Width'), height: get('Height') };
}
