// Counts how often the thumbnail rail's rows render while a video plays beside a rail of 60 items.
// The page is bundled here from ui/src with a counting hook on the renderer; nothing of it ships.
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, pickFiles } from '../ui/tests/browser/harness.mjs';

const UI = fileURLToPath(new URL('../ui/', import.meta.url));
const SECONDS = 6;

// Every diffed rail row is one render of it: a row whose inputs did not change and that is not
// rendered again is not diffed either.
const ENTRY = `
import { options, render } from 'preact';
import { App } from './App';
import './styles.css';
window.__rowRenders = 0;
const next = options.diffed;
options.diffed = (vnode) => {
  const cls = vnode.props && vnode.props.class;
  if (vnode.type === 'button' && typeof cls === 'string' && cls.split(' ')[0] === 'thumb-item') window.__rowRenders++;
  next?.(vnode);
};
render(<App />, document.getElementById('root'));
`;

const { build } = await import(join(UI, 'node_modules/esbuild/lib/main.js'));
const bundle = await build({
  stdin: { contents: ENTRY, loader: 'tsx', resolveDir: join(UI, 'src'), sourcefile: 'bench-entry.tsx' },
  bundle: true,
  write: false,
  outdir: '/bundle',
  format: 'esm',
  jsx: 'automatic',
  jsxImportSource: 'preact',
  minify: true,
  logLevel: 'error',
});
const files = Object.fromEntries(bundle.outputFiles.map((f) => [f.path.replace('/bundle/', '/'), f.text]));
const script = Object.keys(files).find((k) => k.endsWith('.js'));
const style = Object.keys(files).find((k) => k.endsWith('.css'));
files['/'] = `<!doctype html><html lang="zh-CN"><head><meta charset="utf-8"><link rel="stylesheet" href="${style}"></head>` +
  `<body><div id="root"></div><script type="module" src="${script}"></script></body></html>`;
const server = createServer((req, res) => {
  const body = files[new URL(req.url, 'http://x').pathname];
  if (body === undefined) return res.writeHead(404).end();
  const type = req.url.endsWith('.js') ? 'text/javascript' : req.url.endsWith('.css') ? 'text/css' : 'text/html';
  res.writeHead(200, { 'Content-Type': type }).end(body);
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));

const dir = await mkdtemp(join(tmpdir(), 'tolvia-renders-'));
const browser = await launch();
try {
  const video = join(dir, 'a-clip.webm');
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `testsrc2=size=320x180:rate=25:duration=${SECONDS + 6}`,
    '-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-cpu-used', '8', '-b:v', '200k', video]);
  const png = execFileSync('convert', ['-size', '8x6', 'xc:#4a8', 'png:-']);
  const pictures = Array.from({ length: 59 }, (_, i) => ({ name: `p${String(i).padStart(2, '0')}.png`, mimeType: 'image/png', buffer: png }));

  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.evaluate(() => localStorage.setItem('tolvia.settings.v1', '{"showThumbnails":true}'));
  await page.reload();
  // Sorted by name, the video comes first and is the current item.
  await pickFiles(page, [{ name: 'a-clip.webm', mimeType: 'video/webm', buffer: readFileSync(video) }, ...pictures]);
  await page.locator('.video-play-overlay').click();
  await page.waitForFunction(() => { const v = document.querySelector('video'); return v && !v.paused && v.currentTime > 0.5; });
  const result = await page.evaluate(
    (seconds) =>
      new Promise((done) => {
        const v = document.querySelector('video');
        const from = v.currentTime;
        const rendersFrom = window.__rowRenders;
        const rows = document.querySelectorAll('.thumb-item').length;
        const check = () => {
          const played = v.currentTime - from;
          if (played < seconds) return setTimeout(check, 50);
          done({ played, renders: window.__rowRenders - rendersFrom, rows });
        };
        check();
      }),
    SECONDS,
  );
  const perSecond = result.renders / result.played;
  console.log(
    `playback beside a rail of ${result.rows} drawn rows: ${result.renders} rail-row renders in ${result.played.toFixed(1)} s of playback, ` +
      `${perSecond.toFixed(1)} per second (goal 0: rows whose inputs did not change are not rendered)`,
  );
} finally {
  await browser.close();
  await new Promise((ok) => server.close(ok));
  await rm(dir, { recursive: true, force: true });
}
