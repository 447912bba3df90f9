#!/usr/bin/env bash
# Builds, makes the sample folder and starts Tolvia on it. With no display it
# runs under Xvfb with a window manager and writes a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
make -s build
bash scripts/make-sample.sh build/sample
if [ ! -x build/tolvia ]; then
  echo "run: the program is not built yet (the desktop shell is missing)"
  exit 1
fi
exec bash scripts/run-program.sh build/sample/01-sunrise.jpg
