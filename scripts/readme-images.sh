#!/bin/sh
# Makes the README pictures from the game's own --screenshot: docs/menu.png,
# docs/late-phase.png, docs/storm.png and docs/climb-strip.png (five frames of a climb).
# Needs a build in build/ and ImageMagick.
set -eu
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sed "s#STRIPDIR#$tmp#" scripts/readme/screenshots.vs > "$tmp/shots.vs"
build/vaylo --headless --data-dir "$tmp/data" --fresh --seed 7 --script "$tmp/shots.vs"
for f in menu late-phase storm; do /usr/bin/convert "docs/$f.png" -resize 50% -strip "docs/$f.png"; done
/usr/bin/convert "$tmp"/strip1.png "$tmp"/strip2.png "$tmp"/strip3.png "$tmp"/strip4.png "$tmp"/strip5.png \
  -resize 36% +append -strip docs/climb-strip.png
