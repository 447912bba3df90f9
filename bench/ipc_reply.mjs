// How long a 60 MB data-URL reply takes to reach the page, and how long the
// window's main loop and the page's frames stall meanwhile, beside the page's
// own cost of reading the same JSON text (the least any transport can cost).
import path from 'node:path';
import { startDisplay, startProgram, inPage, ROOT } from '../tests/e2e/harness.mjs';

const BYTES = 60 * 1024 * 1024;
const ROUNDS = 3;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Runs fetchText in the page and reports its time and the worst frame gap.
const measure = async (driver, mode, arg) => {
  const result = await inPage(
    driver,
    async (mode, arg) => {
      const fetchText =
        mode === 'reply'
          ? (bytes) => window.__TOLVIA__.invoke('bench_reply', { bytes })
          : (text) => JSON.parse(text);
      if (mode !== 'reply') arg = JSON.stringify('data:image/png;base64,' + 'A'.repeat(arg - 22));
      let worst = 0, last = performance.now(), running = true;
      const frame = () => {
        const now = performance.now();
        worst = Math.max(worst, now - last);
        last = now;
        if (running) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      await new Promise((r) => setTimeout(r, 100));
      worst = 0;
      const start = performance.now();
      const text = await fetchText(arg);
      const ms = performance.now() - start;
      running = false;
      return { ms, worstFrame: worst, length: text.length };
    },
    mode,
    arg,
  );
  if (result.error) throw new Error(result.error);
  return result;
};

const screen = await startDisplay();
try {
  const app = await startProgram(screen, { binary: path.join(ROOT, 'build/bench/tolvia_ipc_bench') });
  try {
    const stall = async () => Number((await inPage(app.driver, () => window.__TOLVIA__.invoke('bench_stall'))).value);
    const results = { reply: [], parse: [] };
    for (let i = 0; i < ROUNDS; i++) {
      await stall();
      const r = await measure(app.driver, 'reply', BYTES);
      results.reply.push({ ...r.value, mainLoop: await stall() });
      const s = await measure(app.driver, 'parse', BYTES);
      results.parse.push({ ...s.value, mainLoop: await stall() });
    }
    for (const [name, rows] of Object.entries(results)) {
      const ms = median(rows.map((r) => r.ms)), frame = median(rows.map((r) => r.worstFrame));
      const loop = median(rows.map((r) => r.mainLoop));
      console.log(`${name.padEnd(7)} 60 MB: ${ms.toFixed(0)} ms to the page, worst frame gap ${frame.toFixed(0)} ms, ` +
                  `main loop stalled ${loop.toFixed(0)} ms (length ${rows[0].length})`);
    }
    const ratio = median(results.reply.map((r) => r.ms)) / median(results.parse.map((r) => r.ms));
    console.log(`script-message reply / reading the JSON alone: ${ratio.toFixed(2)}`);
  } finally {
    await app.stop();
  }
} finally {
  await screen.stop();
}
