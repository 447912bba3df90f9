#!/usr/bin/env bash
# Makes the sample folder that `make run` opens: a few pictures of several
# kinds and a short video. Made once; delete build/sample to make it again.
set -euo pipefail
dir=${1:-build/sample}
[ -f "$dir/.done" ] && exit 0
mkdir -p "$dir"
convert -size 1600x1000 gradient:'#1d3557-#a8dadc' -fill '#f1faee' -draw 'circle 800,500 800,200' \
  -quality 90 "$dir/01-sunrise.jpg"
convert -size 900x900 plasma:fractal -blur 0x2 "$dir/02-plasma.png"
convert -size 640x480 xc:'#264653' -fill '#e9c46a' -draw 'rectangle 120,90 520,390' \
  -fill '#e76f51' -draw 'circle 320,240 320,140' "$dir/03-shapes.gif"
convert -size 1200x800 gradient:'#2a9d8f-#e9c46a' -depth 16 -compress lzw "$dir/04-gradient.tiff"
if command -v heif-enc >/dev/null; then
  convert -size 1024x768 plasma:'#ffb703-#023047' "$dir/.heic-source.png"
  heif-enc -q 60 -o "$dir/05-plasma.heic" "$dir/.heic-source.png" >/dev/null
  rm -f "$dir/.heic-source.png"
fi
ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=6 \
  -f lavfi -i sine=frequency=440:duration=6 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest \
  "$dir/06-clip.mp4"
touch "$dir/.done"
