#!/usr/bin/env bash
# Start-up in a folder of 24 MP JPEGs with the thumbnail rail on and off, each
# until the picture is painted, then the next picture at once. Goal: the rail
# costs the start-up at most 10 %.
# TOLVIA=path/to/tolvia times another build.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/tolvia ] || { echo "build/tolvia is missing: build first"; exit 1; }
[ -d tests/e2e/node_modules ] || (cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)
node bench/page_rail_startup.mjs
