#!/usr/bin/env bash
# The test suite built with ThreadSanitizer, in build-tsan/. Every process a test starts
# (the server and the game included) writes its race reports into build-tsan/tsan/, and
# the run fails when any report is there, even one from a process whose test passed.
# The packages are not built in this configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
build=${BUILD_DIR:-build-tsan}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAYLO_TSAN=ON -DVAYLO_BENCH=OFF ${CMAKE_FLAGS:-} >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"
reports="$PWD/$build/tsan"
rm -rf "$reports"
mkdir -p "$reports"
chmod 1777 "$reports"  # tests run the server as another user too
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen
export TSAN_OPTIONS="log_path=$reports/report second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp ${TSAN_OPTIONS:-}"
status=0
ctest --test-dir "$build" --output-on-failure -j"${JOBS:-$(nproc)}" --timeout 900 -E '^packaging\.' || status=$?
if compgen -G "$reports/report*" >/dev/null; then
  echo "tsan: ThreadSanitizer reports (in $reports):" >&2
  grep -h -A3 "^WARNING: ThreadSanitizer" "$reports"/report* | head -60 >&2
  status=1
fi
exit $status
