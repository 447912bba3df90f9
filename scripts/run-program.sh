#!/usr/bin/env bash
# Starts Tolvia on the given arguments. With a display it simply runs. Without
# one it starts Xvfb and openbox, starts the program, waits for its window,
# writes build/screenshot.png and stops everything it started.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/tolvia "$@"
fi

tmp=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
[ -s "$tmp/display" ] || { echo "run: Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n1 "$tmp/display")
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)

# A profile of its own, so that a screenshot run leaves nothing behind.
export XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache XDG_CONFIG_HOME=$tmp/config
build/tolvia "$@" &
app=$!
pids+=($app)
if ! timeout 30 xdotool search --sync --onlyvisible --pid "$app" >/dev/null 2>&1; then
  echo "run: the window did not appear"
  exit 1
fi
sleep "${TOLVIA_SETTLE_SECONDS:-3}"  # the page loads and paints
import -window root build/screenshot.png
echo "run: wrote build/screenshot.png"
