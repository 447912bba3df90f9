#!/usr/bin/env bash
# Draws the program's icons from the shapes of icons/icon.svg (ImageMagick has
# no SVG reader here, so the same shapes are drawn with its own primitives).
# Run by hand after changing the drawing; the results are committed.
# icon.icns needs png2icns (Debian package icnsutils).
set -euo pipefail
cd "$(dirname "$0")/../icons"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Drawn at 4x and scaled down for smooth edges.
convert -size 1024x1024 xc:none \
  -fill '#1a1e24' -draw 'roundrectangle 32,32 992,992 192,192' \
  -fill '#3d8bfd' -draw 'roundrectangle 160,224 864,800 80,80' \
  -fill '#ffffff' -draw 'circle 368,400 368,472' \
  -fill '#dceaff' -draw 'polygon 208,752 448,496 592,640 688,544 816,752' \
  -fill '#f3f7ff' -draw 'circle 784,784 784,928' \
  -fill '#3d8bfd' -draw 'polygon 736,712 736,856 856,784' \
  "$tmp/big.png"
for size in 16 32 48 128 256 512; do
  convert "$tmp/big.png" -filter Lanczos -resize ${size}x${size} "PNG32:$tmp/$size.png"
done
cp "$tmp/32.png" 32x32.png
cp "$tmp/128.png" 128x128.png
cp "$tmp/256.png" 128x128@2x.png
convert "$tmp/16.png" "$tmp/32.png" "$tmp/48.png" "$tmp/256.png" icon.ico
if command -v png2icns >/dev/null; then
  png2icns icon.icns "$tmp/16.png" "$tmp/32.png" "$tmp/48.png" "$tmp/128.png" "$tmp/256.png" "$tmp/512.png" >/dev/null
fi
