#!/usr/bin/env bash
# The whole test suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# (float-cast-overflow included), in build-asan/, with warnings as errors. It builds the
# game, the server and their tests a second time (no benchmarks, no packages).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=build-asan BUILD_TYPE=RelWithDebInfo CMAKE_FLAGS="-DVAYLO_WERROR=ON -DVAYLO_SANITIZE=ON" ./test.sh
