#!/usr/bin/env bash
# Size of the page's built script and style sheet, raw and brotli-compressed
# (the shell embeds them brotli-compressed). Goal: script at most 30 KB brotli.
set -euo pipefail
cd "$(dirname "$0")/../ui"
[ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error
npm run build >/dev/null
node --input-type=module - <<'JS'
import { readdirSync, readFileSync } from 'node:fs';
import { brotliCompressSync, constants } from 'node:zlib';
const goal = 30 * 1024;
for (const name of readdirSync('dist/assets').sort()) {
  const raw = readFileSync(`dist/assets/${name}`);
  const br = brotliCompressSync(raw, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  const line = `${name.padEnd(28)} raw ${String(raw.length).padStart(7)} B   brotli ${String(br).padStart(6)} B`;
  console.log(name.endsWith('.js') ? `${line}   ${(br / goal).toFixed(2)}x of the 30 KB goal` : line);
}
JS
