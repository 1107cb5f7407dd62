#!/usr/bin/env bash
# Runs the game's benchmarks in bounded time (a few minutes) and prints one table: each
# figure beside its baseline, measured interleaved in the same run, with the load of the
# machine at the end of each. The benchmarks must be built (./test.sh or cmake --build).
#   bench/run-all.sh [BUILD_DIR]   (BENCH_CPUS picks the cores, default 10-13)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cpus=${BENCH_CPUS:-10-13}
one=${cpus%%[-,]*}  # single-threaded benchmarks run on the first of them
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy BENCH_CPUS=$cpus
for t in bench/bench_render_frame bench/bench_game_frame bench/bench_leaderboard_frame vaylo; do
  [ -x "$build/$t" ] || { echo "run-all: build $build/$t first" >&2; exit 1; }
done
load() { cut -d' ' -f1 /proc/loadavg; }
rows=()

# Google Benchmark counters of one line: value of KEY in "key=value" pairs.
counter() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<"$1"; }

# Min / median / max of the numbers on stdin, one a line.
spread() { sort -g | awk '{v[NR] = $1} END {printf "%.2f / %.2f / %.2f", v[1], v[int((NR + 1) / 2)], v[NR]}'; }

# Render: late-phase frame against its floor (the two alternate in every iteration), both
# modes, in ROUNDS repetitions of 4,000 frames, the modes' rounds interleaved: the frame's
# and the floor's times are the median round's, the ratios min / median / max over rounds.
rounds=${ROUNDS:-5}
out=$(timeout 300 taskset -c "$one" "$build/bench/bench_render_frame" --benchmark_filter=LatePhase \
  --benchmark_repetitions="$rounds" --benchmark_enable_random_interleaving=true 2>/dev/null)
for mode in Normal Rain; do
  lines=$(grep "^BM_RenderLatePhase$mode/iterations:[0-9]* " <<<"$out")
  med() { while IFS= read -r l; do counter "$l" "$1"; done <<<"$lines" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
  ratios() { while IFS= read -r l; do counter "$l" "$1"; done <<<"$lines" | spread; }
  rows+=("render late phase, $mode, p50|$(med median_ms) ms|floor $(med floor_median_ms) ms|$(ratios ratio_median) ($rounds rounds)|<= 1.5|$(load)")
  rows+=("render late phase, $mode, p99|$(med p99_ms) ms|floor $(med floor_p99_ms) ms|$(ratios ratio_p99) ($rounds rounds)|<= 1.5|$(load)")
done

# Headless game frame against a bare Box2D step of the same bodies.
out=$(timeout 300 taskset -c "$one" "$build/bench/bench_game_frame" --benchmark_filter='BM_(Normal|Rain)ModeFrame/' 2>/dev/null)
for mode in Normal Rain; do
  line=$(grep "BM_${mode}ModeFrame" <<<"$out")
  rows+=("game frame, $mode|$(counter "$line" median_us) / $(counter "$line" p99_us) us|box2d $(counter "$line" box2d_median_us) / $(counter "$line" box2d_p99_us) us|$(counter "$line" ratio_median) / $(counter "$line" ratio_p99)|<= 3|$(load)")
done

# A frame with a leaderboard request trickling in on the client's worker, against the
# same game offline, interleaved.
line=$(timeout 120 taskset -c "$cpus" "$build/bench/bench_leaderboard_frame" 2>/dev/null | grep BM_FrameWithTricklingViewRequest)
rows+=("frame, board request pending|$(counter "$line" p50_us) / $(counter "$line" p99_us) us|offline $(counter "$line" offline_p50_us) / $(counter "$line" offline_p99_us) us|$(counter "$line" ratio_p50) / $(counter "$line" ratio_p99)|~ 1|$(load)")

# Start-up: first frame and headless start against bare programs.
out=$(ROUNDS=${ROUNDS:-5} RUNS=${RUNS:-7} timeout 300 bench/first_frame.sh "$build")
while IFS= read -r line; do
  label=${line%%:*}
  subject=$(sed -n 's/^[^:]*: \([0-9.]*\) ms vs.*/\1/p' <<<"$line")
  base=$(sed -n 's/.* vs \([0-9.]*\) ms;.*/\1/p' <<<"$line")
  ratios=$(sed -n 's/.*ratio min \([0-9.]*\) median \([0-9.]*\) max \([0-9.]*\).*/\1 \/ \2 \/ \3 (min\/median\/max)/p' <<<"$line")
  rows+=("$label|$subject ms|bare $base ms|$ratios|<= 2|$(load)")
done < <(grep -v '^ \|^first frame' <<<"$out")

printf '\n%-32s | %-22s | %-28s | %-30s | %-6s | %s\n' "figure" "median / p99" "baseline" "ratio" "goal" "load"
printf '%s\n' "$(printf -- '-%.0s' {1..140})"
for r in "${rows[@]}"; do
  IFS='|' read -r a b c d e f <<<"$r"
  printf '%-32s | %-22s | %-28s | %-30s | %-6s | %s\n' "$a" "$b" "$c" "$d" "$e" "$f"
done
