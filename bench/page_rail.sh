#!/usr/bin/env bash
# Scrolls a 10,000-item thumbnail rail in Chromium for 2 s and counts the frames
# that took longer than the 16.7 ms budget of a 60 Hz display. Goal: none.
set -euo pipefail
cd "$(dirname "$0")/../ui"
[ -d dist ] || npm run build >/dev/null
node ../bench/page_rail.mjs
