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
# Wait until the picture is painted: the sample's first picture has a pale
# disc at its centre, which the fitted view puts at the window's centre. A busy
# machine may take long, so the bound is generous; other files get a short wait.
wid=$(xdotool search --onlyvisible --pid "$app" | head -n1)
painted=0
if [ "${1:-}" = build/sample/01-sunrise.jpg ]; then
  for _ in $(seq 300); do
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    rgb=$(import -window root -crop "1x1+$((X + WIDTH / 2))+$((Y + HEIGHT / 2))" -depth 8 txt:- 2>/dev/null \
      | grep -o '#[0-9A-F]\{6\}' | head -n1)
    # #F1FAEE, allowing for the JPEG's rounding; green above the other two
    # tells it from the empty window's light grey.
    if [ -n "$rgb" ]; then
      r=$((16#${rgb:1:2})) g=$((16#${rgb:3:2})) b=$((16#${rgb:5:2}))
      if [ "$r" -ge 225 ] && [ $((g - r)) -ge 5 ] && [ $((g - b)) -ge 7 ]; then painted=1; break; fi
    fi
    sleep 0.2
  done
  [ "$painted" = 1 ] || echo "run: the picture was not painted within 60 s; the screenshot shows the window as it is"
else
  sleep "${TOLVIA_SETTLE_SECONDS:-3}"
fi
sleep 0.3  # one more frame, so the status bar is painted too
import -window root build/screenshot.png
echo "run: wrote build/screenshot.png"
