#!/bin/sh
# Makes the README pictures from the game's own --screenshot frames: docs/screenshot.png
# (a climb), docs/menu.png, docs/late-phase.png, docs/storm.png, docs/climb-strip.png
# (five frames of a climb) and docs/climb.gif (the climb animated, 12 frames a second).
# Needs a build in build/; installs ImageMagick (for this script only) when it is missing.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh --readme-images
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The animation's frames: 36 screenshots a twelfth of a second apart, after the strip.
frames=""
i=10
while [ $i -lt 46 ]; do
  frames="${frames}seconds 0.0833
screenshot $tmp/anim$i.png
"
  i=$((i + 1))
done
sed "s#STRIPDIR#$tmp#" scripts/readme/screenshots.vs | awk -v f="$frames" '{print} /^screenshot .*strip5.png/ {printf "%s", f}' \
  > "$tmp/shots.vs"
SDL_AUDIODRIVER=dummy build/vaylo --headless --data-dir "$tmp/data" --fresh --seed 7 --script "$tmp/shots.vs"
for f in menu late-phase storm; do /usr/bin/convert "docs/$f.png" -resize 50% -strip "docs/$f.png"; done
/usr/bin/convert "$tmp"/strip3.png -resize 60% -strip docs/screenshot.png
/usr/bin/convert "$tmp"/strip1.png "$tmp"/strip2.png "$tmp"/strip3.png "$tmp"/strip4.png "$tmp"/strip5.png \
  -resize 36% +append -strip docs/climb-strip.png
/usr/bin/convert -delay 8 -loop 0 "$tmp"/anim*.png -resize 36% -colors 64 -fuzz 2% -layers Optimize docs/climb.gif
