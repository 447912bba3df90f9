#!/usr/bin/env bash
# A 24 MP TIFF reached by a key in the program and in eog, to the picture painted. Goal: at most 1.5x eog.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/tolvia ] || { echo "build/tolvia is missing: build first"; exit 1; }
[ -d tests/e2e/node_modules ] || (cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)
node bench/page_tiff.mjs
