#!/usr/bin/env bash
# Makes a release: scripts/release.sh KEYFILE OUTDIR BASEURL
#   KEYFILE  the minisign secret key the release is signed with
#   OUTDIR   where the package, its signature and latest.json are written
#   BASEURL  the https address the package will be downloaded from (its folder)
# The program is built with the public key of KEYFILE, so it accepts exactly the
# packages this key signs; its endpoint is the build's TOLVIA_UPDATE_ENDPOINT
# (set that variable in the environment to build for another endpoint).
# Upload the package and latest.json so that the endpoint serves latest.json.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 KEYFILE OUTDIR BASEURL" >&2
  exit 2
fi
keyfile=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")
base=${3%/}
case "$base" in
  https://*) ;;
  *) echo "release: BASEURL must be an https address" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
build=${TOLVIA_RELEASE_BUILD:-build-release}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
pub=$scratch/minisign.pub
minisign -R -s "$keyfile" -p "$pub" >/dev/null
settings=(-DCMAKE_BUILD_TYPE=Release -DTOLVIA_TESTS=OFF -DTOLVIA_BENCH=OFF
  "-DTOLVIA_UPDATE_PUBKEY=$(base64 -w0 "$pub")")
[ -n "${TOLVIA_UPDATE_ENDPOINT:-}" ] && settings+=("-DTOLVIA_UPDATE_ENDPOINT=$TOLVIA_UPDATE_ENDPOINT")
cmake -S . -B "$build" "${settings[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)

version=$(sed -n 's/^project(tolvia VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
name=tolvia_${version}_amd64.deb
cp "$build/$name" "$out/$name"
rm -f "$out/$name.minisig"
minisign -S -s "$keyfile" -m "$out/$name" -x "$out/$name.minisig" -t "tolvia $version $name" >/dev/null
python3 - "$out" "$name" "$version" "$base/$name" <<'PY'
import base64, datetime, json, sys
out, name, version, url = sys.argv[1:]
with open(f'{out}/{name}.minisig', 'rb') as f:
    signature = base64.b64encode(f.read()).decode()
manifest = {
    'version': version,
    'notes': f'Tolvia {version}',
    'pub_date': datetime.datetime.now(datetime.timezone.utc).strftime('%Y-%m-%dT%H:%M:%SZ'),
    'platforms': {'linux-x86_64-deb': {'url': url, 'signature': signature}},
}
with open(f'{out}/latest.json', 'w') as f:
    json.dump(manifest, f, indent=2)
    f.write('\n')
PY
echo "$out/$name"
echo "$out/latest.json"
