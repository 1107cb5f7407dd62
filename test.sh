#!/usr/bin/env bash
# Builds everything (installing missing Debian packages first) and runs every test.
# BUILD_DIR, BUILD_TYPE and CMAKE_FLAGS choose another build (CI uses them for the sanitizer run).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${CMAKE_FLAGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
