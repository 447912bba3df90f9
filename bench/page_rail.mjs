import { deflateSync } from 'node:zlib';
import { launch, pickFiles, serveDist } from '../ui/tests/browser/harness.mjs';

// A small PNG made here: 8 × 6 pixels of one colour.
function tinyPng() {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(8, 0);
  ihdr.writeUInt32BE(6, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.concat(Array.from({ length: 6 }, () => Buffer.from([0, ...Array(8).fill([70, 140, 200]).flat()])));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const server = await serveDist();
const browser = await launch();
try {
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.goto(server.url);
  await page.evaluate(() => localStorage.setItem('tolvia.settings.v1', '{"showThumbnails":true}'));
  await page.reload();
  const png = tinyPng();
  await pickFiles(
    page,
    Array.from({ length: 10_000 }, (_, i) => ({ name: `p${String(i).padStart(5, '0')}.png`, mimeType: 'image/png', buffer: png })),
  );
  await page.waitForFunction(() => document.querySelector('.thumb-rail-head')?.textContent === '10000');
  const result = await page.evaluate(
    () =>
      new Promise((done) => {
        const el = document.querySelector('.thumb-rail-scroll');
        const gaps = [];
        let last = 0;
        const start = performance.now();
        const step = (now) => {
          if (last) gaps.push(now - last);
          last = now;
          el.scrollTop += 90;
          if (now - start < 2000) requestAnimationFrame(step);
          else done({ gaps, rows: document.querySelectorAll('.thumb-item').length, top: el.scrollTop });
        };
        requestAnimationFrame(step);
      }),
  );
  const over = result.gaps.filter((g) => g > 16.7 * 1.5).length;
  const sorted = [...result.gaps].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  console.log(
    `rail 10000 items, 2 s of scrolling: ${result.gaps.length} frames, median ${median.toFixed(1)} ms, ` +
      `longest ${sorted.at(-1).toFixed(1)} ms, frames over budget (missed a 16.7 ms vsync): ${over} (goal 0); ` +
      `rows in the DOM at the end: ${result.rows}, scrolled to ${result.top} px`,
  );
} finally {
  await browser.close();
  await server.close();
}
