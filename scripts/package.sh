#!/usr/bin/env bash
# Builds the Debian packages (vaylo, vaylo-server) from a clean Release build with
# Debian's build flags and checks them. The .deb files land in build-package/.
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
build=${BUILD_DIR:-build-package}
rm -rf "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVAYLO_PACKAGE=ON \
  -DVAYLO_DEB_BUILDFLAGS=ON -DVAYLO_TESTS=OFF -DVAYLO_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB)
packaging/test_packages.sh "$build"
ls -1 "$build"/*.deb
