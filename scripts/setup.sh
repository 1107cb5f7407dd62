#!/usr/bin/env bash
# Installs the Debian packages the game and its tests need, when any are missing.
# Runs as root directly, otherwise through sudo. `setup.sh --readme-images` installs only
# what scripts/readme-images.sh needs (ImageMagick); the game and its tests never need it.
set -euo pipefail

packages=(
  build-essential cmake pkg-config lld
  postgresql libpq-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev zlib1g-dev
  libbox2d-dev libcurl4-openssl-dev nlohmann-json3-dev libsqlite3-dev libssl-dev nettle-dev
  libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core
  dpkg-dev desktop-file-utils appstream lintian
  libcli11-dev libspdlog-dev libfmt-dev libicu-dev libboost1.81-dev chromium
  openssl ca-certificates
)
if [ "${1:-}" = "--readme-images" ]; then
  packages=(imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing missing Debian packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "setup: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
