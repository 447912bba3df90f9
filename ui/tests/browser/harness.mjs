// Serves the built page on 127.0.0.1 and drives it in Debian's Chromium.
import { createServer } from 'node:http';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const DIST = fileURLToPath(new URL('../../dist/', import.meta.url));
const SHOTS = fileURLToPath(new URL('../../../build/test-results/page-shots/', import.meta.url));

const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
};

export async function serveDist() {
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const rel = normalize(path === '/' ? '/index.html' : path).replace(/^(\.\.[/\\])+/, '');
    try {
      const body = await readFile(join(DIST, rel));
      res.writeHead(200, { 'Content-Type': TYPES[extname(rel)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((ok) => server.close(ok)) };
}

export async function launch() {
  const profile = await mkdtemp(join(tmpdir(), 'tolvia-page-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    viewport: { width: 1100, height: 720 },
  });
  return {
    context,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/** Picks files through the page's own chooser, opened by its Open button. */
export async function pickFiles(page, files) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: '打开', exact: true }).click()]);
  await chooser.setFiles(files);
}

/** A screenshot under build/test-results/page-shots, taken two frames on so that it shows the settled page. */
export async function shot(page, name) {
  await mkdir(SHOTS, { recursive: true });
  await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
  await page.screenshot({ path: join(SHOTS, `${name}.png`) });
}

/**
 * A folder of fixtures made by `fill`, the built page served, and Chromium showing it;
 * close() ends the browser and the server and removes the folder.
 */
export async function startPreview(prefix, fill) {
  if (!existsSync(join(DIST, 'index.html'))) throw new Error('the page must be built first (npm run build)');
  const dir = await mkdtemp(join(tmpdir(), prefix));
  let server, browser;
  const close = async () => {
    await browser?.close();
    await server?.close();
    await rm(dir, { recursive: true, force: true });
  };
  try {
    await fill(dir);
    server = await serveDist();
    browser = await launch();
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    await page.goto(server.url);
    return { dir, server, browser, page, close };
  } catch (error) {
    await close();
    throw error;
  }
}
