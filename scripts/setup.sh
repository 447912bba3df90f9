#!/usr/bin/env bash
# Installs everything the build, the tests and the program need on a fresh
# Debian 12 machine. Idempotent: when all is present it only checks and returns.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  # build
  build-essential cmake pkg-config git
  # native core
  nlohmann-json3-dev libfmt-dev libicu-dev libtiff-dev libdeflate-dev libpng-dev
  libgdk-pixbuf-2.0-dev heif-gdk-pixbuf libheif-dev libde265-dev libheif-examples
  libbrotli-dev brotli libcurl4-openssl-dev libsodium-dev
  libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-eng tesseract-ocr-chi-sim
  ffmpeg
  # shell
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  # tests and the program without a display
  googletest libgtest-dev libgmock-dev
  xvfb xauth openbox x11-utils xdotool imagemagick desktop-file-utils minisign openssl
  # real files from other encoders, muxers and metadata writers
  mkvtoolnix handbrake-cli libimage-exiftool-perl
  # the sanitizer build and the fuzz targets (libFuzzer)
  clang-19 libclang-rt-19-dev
  fonts-dejavu-core fonts-noto-cjk
  chromium chromium-driver
  # benchmarks
  libvips-tools nginx-light wrk eog hyperfine
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js and npm: the machine's own when present, Debian's otherwise.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm packages of the page and of the program tests: installed only when the
# lock file changed since the last install.
for dir in ui tests/e2e; do
  [ -f "$dir/package-lock.json" ] || continue
  stamp=$dir/node_modules/.tolvia-lock
  if [ ! -f "$stamp" ] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$dir/package-lock.json" "$stamp"
  fi
done
