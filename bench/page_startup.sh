#!/usr/bin/env bash
# Start-up of the program with a picture against eog with the same picture,
# each until its picture is painted. Goal: at most 1.3x eog.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/tolvia ] || { echo "build/tolvia is missing: build first"; exit 1; }
[ -d tests/e2e/node_modules ] || (cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)
node bench/page_startup.mjs
