#!/usr/bin/env bash
# Download and verification of a 200 MB release package from a local HTTPS
# server: the update service's way (BLAKE2b hashed while the bytes arrive)
# against `curl -o` followed by `minisign -V`, in alternating rounds of the
# same run. Prints the medians and their ratio (goal: <= 1.0) with the load.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
probe=$root/build/bench/update_download_probe
[ -x "$probe" ] || { echo "build first: $probe is missing" >&2; exit 1; }
rounds=${ROUNDS:-5}
work=$(mktemp -d)
server=
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

bash tests/update/make_release_keys.sh "$work/keys"
head -c $((200 * 1024 * 1024)) /dev/urandom >"$work/tolvia_0.3.0_amd64.deb"
minisign -S -q -s "$work/keys/minisign.key" -m "$work/tolvia_0.3.0_amd64.deb" -x "$work/pkg.minisig" </dev/null
echo '{"/tolvia_0.3.0_amd64.deb": {"file": "tolvia_0.3.0_amd64.deb"}}' >"$work/routes.json"
python3 tests/update/release_server.py --cert "$work/keys/server.pem" --key "$work/keys/server.key" \
  --routes "$work/routes.json" >"$work/port" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
url=https://127.0.0.1:$(head -1 "$work/port")/tolvia_0.3.0_amd64.deb
mkdir "$work/out"

seconds() { local start=$(date +%s%N); "$@" >/dev/null; echo $(( $(date +%s%N) - start )); }
ours() { TMPDIR=$work/out "$probe" "$url" "$work/pkg.minisig" "$work/keys/minisign.pub" "$work/keys/ca.pem"; }
theirs() {
  curl -sS --cacert "$work/keys/ca.pem" -o "$work/out/pkg.deb" "$url"
  minisign -V -q -p "$work/keys/minisign.pub" -m "$work/out/pkg.deb" -x "$work/pkg.minisig"
  rm -f "$work/out/pkg.deb"
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
ours >/dev/null; theirs >/dev/null  # warm the page cache and the server
a=() b=()
for _ in $(seq "$rounds"); do
  a+=("$(seconds ours)")
  b+=("$(seconds theirs)")
done
ma=$(printf '%s\n' "${a[@]}" | median)
mb=$(printf '%s\n' "${b[@]}" | median)
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v a="$ma" -v b="$mb" -v n="$rounds" 'BEGIN {
  printf "200 MB download + verification, median of %d rounds: update service %.3f s, curl -o + minisign -V %.3f s, ratio %.2f\n",
    n, a / 1e9, b / 1e9, a / b }'
