#!/usr/bin/env bash
# Runs every benchmark; each prints its own ratio against its reference tool.
set -uo pipefail
cd "$(dirname "$0")/.."
for b in build/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
for s in bench/*.sh; do
  [ "$(basename "$s")" = run.sh ] && continue
  echo "== $(basename "$s")"
  bash "$s"
done
