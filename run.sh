#!/usr/bin/env bash
# Builds the game (installing missing Debian packages first) and starts it.
# Any arguments go to the game, e.g. ./run.sh --window 540x1170 --seed 7
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${CMAKE_FLAGS:-} >/dev/null
cmake --build "$build" --target vaylo -j"$(nproc)"
exec "$build/vaylo" "$@"
