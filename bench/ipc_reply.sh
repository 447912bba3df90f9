#!/usr/bin/env bash
# The 60 MB data-URL reply transport of the desktop shell (needs the built program).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/bench/tolvia_ipc_bench ] || { echo "ipc_reply: build/bench/tolvia_ipc_bench is not built"; exit 0; }
node bench/ipc_reply.mjs
