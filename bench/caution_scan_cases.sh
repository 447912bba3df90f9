#!/usr/bin/env bash
# The caution scan over a set of made videos, quiet and with every core busy,
# in the C locale and a Chinese one; then the scan's time on two cores beside
# two bare frame grabs and their recognitions. Needs a build (make build).
set -uo pipefail
cd "$(dirname "$0")/.."
cases=build/bench/caution_scan_cases
[ -x "$cases" ] || { echo "build first: make build" >&2; exit 1; }
videos=$(mktemp -d "${TMPDIR:-/tmp}/tolvia-bench-videos-XXXXXX")
trap 'rm -rf "$videos"' EXIT
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for locale in C.UTF-8 zh_CN.UTF-8; do
  for mode in "" --busy; do
    echo "== LANG=$locale ${mode:-quiet}"
    LANG=$locale LANGUAGE= LC_ALL= "$cases" --in "$videos" $mode
  done
done
cores=$(nproc)
if [ "$cores" -ge 2 ]; then
  echo "== two cores ($((cores - 2)),$((cores - 1)))"
  taskset -c "$((cores - 2)),$((cores - 1))" build/bench/caution_scan_bench
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
