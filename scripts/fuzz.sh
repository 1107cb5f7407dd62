#!/usr/bin/env bash
# Runs every fuzz target (or the TARGETs named after SECONDS) for SECONDS seconds each
# (default 60) and reports executions per second and findings. Builds the libFuzzer targets with clang in build-fuzz/
# (needs clang and libclang-rt-14-dev). New inputs go to build-fuzz/corpus/<target>,
# crashes to build-fuzz/findings/<target>/, each with a full sanitizer report beside it
# (<file>.report): copy a crash into fuzz/corpus/<target>/ once it is mended, so the
# replay test keeps it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
# A compiler cache does not read the coverage allow-list on its own: without this it
# would hand back objects instrumented by an older list.
export CCACHE_EXTRAFILES="$PWD/fuzz/coverage_allowlist.txt"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVAYLO_FUZZ=ON -DVAYLO_TESTS=OFF -DVAYLO_BENCH=OFF >/dev/null
targets=(prefs_raw prefs_signed scene_content script flags build_layout cloud_record board_view board_check
  server_form verify_replay replay_file)
# Only a few targets given: those alone (scripts/fuzz.sh 300 verify_replay).
if [ $# -gt 1 ]; then targets=("${@:2}"); fi
cmake --build "$build" -j"${FUZZ_JOBS:-8}" --target "${targets[@]/#/fuzz_}" fuzz_scene_seeds >/dev/null

# The shipped content cut into one small file per node, template and values list (small
# files also whole): the same loader paths as the whole files, which are up to 60 KB and
# made the fuzzer spend its time parsing them.
scene_seeds="$build/seeds/scene_content"
rm -rf "$scene_seeds"
"$build/fuzz/fuzz_scene_seeds" "$scene_seeds" assets/scene

# Seeds beyond the committed corpus: the shipped content and the scripted runs.
extra_seeds() {
  case $1 in
    scene_content) echo "$scene_seeds" ;;
    script) echo tests/scripts ;;
  esac
}

# Input size limits where a larger input adds no coverage, only parsing time. The
# content seeds fit in 16 KB; elsewhere libFuzzer's own limit (the largest seed, or
# 4 KB) holds.
max_len() {
  case $1 in
    scene_content) echo -max_len=16384 ;;
    # A completed campaign level is some 25 KB unpacked.
    verify_replay) echo -max_len=32768 ;;
  esac
}

export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen
# While fuzzing, the address sanitizer records no stack for each allocation and release:
# finding a fault works the same, and recording them was about a tenth of the time of the
# targets that build JSON trees. Each finding is run again below with the full
# records, so its report still says where the memory came from and went.
fuzz_asan_options=${ASAN_OPTIONS:-malloc_context_size=0}
status=0
printf '%-14s %10s %10s %9s\n' target execs exec/s findings
for t in "${targets[@]}"; do
  work="$build/corpus/$t" findings="$build/findings/$t"
  mkdir -p "$work" "$findings"
  log="$build/fuzz-$t.log"
  marker="$build/fuzz-$t.started"
  touch "$marker"
  # shellcheck disable=SC2046
  ASAN_OPTIONS=$fuzz_asan_options "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    $(max_len "$t") -artifact_prefix="$findings/" "$work" "fuzz/corpus/$t" $(extra_seeds "$t") >"$log" 2>&1 || true
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  found=0
  while IFS= read -r -d '' crash; do
    found=$((found + 1))
    "$build/fuzz/fuzz_$t" -timeout=10 -rss_limit_mb=2048 "$crash" >"$crash.report" 2>&1 || true
  done < <(find "$findings" -type f -newer "$marker" ! -name '*.report' -print0)
  printf '%-14s %10s %10s %9s\n' "$t" "${execs:-?}" "${rate:-?}" "$found"
  if [ "$found" -gt 0 ] || [ -z "$execs" ]; then
    status=1
    echo "  see $log and $findings/" >&2
  fi
done
exit $status
