#!/usr/bin/env bash
# Plays a video beside the thumbnail rail in Chromium and counts the rail rows rendered per second
# of playback. Goal: 0 (time reports re-render only what shows the time).
set -euo pipefail
cd "$(dirname "$0")/../ui"
[ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error
node ../bench/page_playback_renders.mjs
