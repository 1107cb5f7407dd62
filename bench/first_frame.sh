#!/usr/bin/env bash
# Time to the first frame, processes timed in interleaved pairs:
#  - the game opening its window and presenting one frame (--frames 1) against a bare SDL
#    program that opens the same window and presents once: from the start to the first
#    presented frame (both report it on a pipe), then the whole process to its exit;
#    the game's first run makes its start-up text cache and the others start with it, as a
#    player's starts after the first do; the same once more with a cache that can be
#    neither read nor written (a folder in its place), as at the very first start or after
#    the fonts or the text libraries changed;
#  - a headless --frames 1 against a bare process that reads and parses the same content.
# Both run on the offscreen driver (no display needed), pinned to the same cores.
#   bench/first_frame.sh [BUILD_DIR]   (ROUNDS, RUNS, BENCH_CPUS override the defaults)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${ROUNDS:-5}
runs=${RUNS:-9}
cpus=${BENCH_CPUS:-10-13}
for t in vaylo vaylo-window.so vaylo-text.so bench/bare_window bench/bare_content bench/time_pairs; do
  [ -x "$build/$t" ] || { echo "first_frame: build $build/$t first" >&2; exit 1; }
done
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
pin=(taskset -c "$cpus")
echo "first frame: $rounds rounds of $runs pairs on cores $cpus"
"${pin[@]}" "$build/bench/time_pairs" --rounds "$rounds" --runs "$runs" --label "window first frame" --first-frame \
  -- "$build/bench/bare_window" 540x1170 \
  -- "$build/vaylo" --data-dir "$data/window" --window 540x1170 --frames 1
mkdir -p "$data/cold/texts.cache"
"${pin[@]}" "$build/bench/time_pairs" --rounds "$rounds" --runs "$runs" --label "window first frame, no text cache" --first-frame \
  -- "$build/bench/bare_window" 540x1170 \
  -- "$build/vaylo" --data-dir "$data/cold" --window 540x1170 --frames 1
"${pin[@]}" "$build/bench/time_pairs" --rounds "$rounds" --runs "$runs" --label "window start to exit" \
  -- "$build/bench/bare_window" 540x1170 \
  -- "$build/vaylo" --data-dir "$data/window" --window 540x1170 --frames 1
"${pin[@]}" "$build/bench/time_pairs" --rounds "$rounds" --runs "$runs" --label "headless --frames 1" \
  -- "$build/bench/bare_content" assets \
  -- "$build/vaylo" --data-dir "$data/headless" --headless --frames 1
