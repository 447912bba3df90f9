#!/usr/bin/env bash
# Opening a video in the real program under Xvfb: time to the first frame shown.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/tolvia ] || { echo "video_first_frame: build/tolvia is not built"; exit 0; }
node bench/video_first_frame.mjs
