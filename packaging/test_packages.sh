#!/usr/bin/env bash
# Builds the Debian packages from a finished build tree and checks them: their contents
# (only installed paths, nothing of the build tree), the game started from an unpacked
# copy finding its own content, the desktop entry, the metainfo, the service unit, and
# lintian. Exit 77 (skipped) when the Debian tools are missing.
#   packaging/test_packages.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
for tool in cpack dpkg-deb desktop-file-validate appstreamcli lintian; do
  if ! command -v "$tool" >/dev/null; then echo "skipped: $tool is not installed (scripts/setup.sh installs it)"; exit 77; fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
game=$(ls "$work"/out/vaylo_*.deb)
server=$(ls "$work"/out/vaylo-server_*.deb 2>/dev/null || true)

check_contents() {  # DEB EXPECTED-PATH...
  local deb=$1; shift
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/list"
  for p in "$@"; do grep -qx "$p" "$work/list" || fail "$(basename "$deb") lacks $p"; done
  if grep -vE '^/(usr|etc|lib)(/|$)' "$work/list" | grep -v '^/$'; then fail "$(basename "$deb") installs outside /usr and /etc"; fi
  if grep -E 'CMakeFiles|_CPack|/build|\.o$|\.a$' "$work/list"; then fail "$(basename "$deb") holds build-tree files"; fi
}
check_contents "$game" /usr/games/vaylo /usr/share/vaylo/settings.json /usr/share/vaylo/scene/world.json \
  /usr/share/vaylo/banned_words.txt /usr/share/applications/vaylo.desktop \
  /usr/share/metainfo/io.vaylo.Vaylo.metainfo.xml /usr/share/icons/hicolor/16x16/apps/vaylo.png \
  /usr/share/icons/hicolor/512x512/apps/vaylo.png /usr/share/man/man6/vaylo.6.gz \
  /usr/share/doc/vaylo/copyright /usr/share/doc/vaylo/changelog.Debian.gz

# The unpacked game finds its content beside itself and plays 60 frames.
root="$work/root"
dpkg -x "$game" "$root"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen
out=$("$root/usr/games/vaylo" --headless --check-content --data-dir "$work/data")
[[ "$out" == *"content ok: $root/usr/share/vaylo"* ]] || fail "the unpacked game used other content: $out"
"$root/usr/games/vaylo" --headless --frames 60 --data-dir "$work/data" >/dev/null || fail "the unpacked game did not run"

desktop-file-validate "$root/usr/share/applications/vaylo.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.vaylo.Vaylo.metainfo.xml" >/dev/null || fail "metainfo"

if [ -n "$server" ]; then
  check_contents "$server" /usr/bin/vaylo-server /usr/share/vaylo-server/banned_words.txt \
    /lib/systemd/system/vaylo-server.service /etc/vaylo-server/vaylo-server.conf \
    /usr/share/man/man8/vaylo-server.8.gz /usr/share/doc/vaylo-server/copyright
  dpkg-deb -e "$server" "$work/server-control"
  grep -qx /etc/vaylo-server/vaylo-server.conf "$work/server-control/conffiles" || fail "config file is not a conffile"
  dpkg -x "$server" "$root"
  "$root/usr/bin/vaylo-server" --help >/dev/null || fail "the unpacked server does not start"
  if command -v systemd-analyze >/dev/null; then
    # Verified against the unpacked binary: the unit's own path is not installed here.
    sed "s|/usr/bin/vaylo-server|$root/usr/bin/vaylo-server|" "$root/lib/systemd/system/vaylo-server.service" \
      >"$work/vaylo-server.service"
    systemd-analyze verify "$work/vaylo-server.service" || fail "systemd-analyze verify"
  fi
fi

# lintian: errors fail; the warnings left are listed in docs/packaging.md.
lintian --allow-root --suppress-tags initial-upload-closes-no-bugs "$game" $server >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -q '^E:' "$work/lintian.log"; then fail "lintian errors"; fi
echo "packages ok: $(basename "$game") ${server:+$(basename "$server")}"
