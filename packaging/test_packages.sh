#!/usr/bin/env bash
# Builds the Debian packages from a finished build tree and checks them: their contents
# (only installed paths, nothing of the build tree), the game started from an unpacked
# copy finding its own content, the desktop entry, the metainfo, the service unit, the
# hardening of both programs, the installed pair working together (the game's system
# settings reading the request value the server's postinst made, the game's accounts on
# that server through the server package's settings drop-in, a run the game flies
# verified by the packaged verifier), and lintian. Exit 77
# (skipped) when the Debian tools are missing.
#   packaging/test_packages.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
for tool in cpack dpkg-deb desktop-file-validate appstreamcli lintian readelf; do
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
  /usr/share/vaylo/banned_words.txt /usr/share/applications/io.vaylo.Vaylo.desktop /etc/xdg/vaylo/settings.json \
  /usr/share/metainfo/io.vaylo.Vaylo.metainfo.xml /usr/share/icons/hicolor/16x16/apps/vaylo.png \
  /usr/share/icons/hicolor/512x512/apps/vaylo.png /usr/share/man/man6/vaylo.6.gz \
  /usr/share/doc/vaylo/copyright /usr/share/doc/vaylo/changelog.Debian.gz
# The window module, in the library folder of the build's layout (multiarch under /usr).
module=$(grep -E '^/usr/lib/([a-z0-9_]+-linux-gnu/)?vaylo/vaylo-window\.so$' "$work/list" || true)
[ -n "$module" ] || fail "$(basename "$game") lacks the window module vaylo-window.so in /usr/lib"
grep -qx "$(dirname "$module")/vaylo-text.so" "$work/list" ||
  fail "$(basename "$game") lacks the text module vaylo-text.so beside the window module"

# The unpacked game finds its content beside itself and plays 60 frames.
root="$work/root"
dpkg -x "$game" "$root"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen
out=$("$root/usr/games/vaylo" --headless --check-content --data-dir "$work/data")
[[ "$out" == *"content ok: $root/usr/share/vaylo"* ]] || fail "the unpacked game used other content: $out"
"$root/usr/games/vaylo" --headless --frames 60 --data-dir "$work/data" >/dev/null || fail "the unpacked game did not run"

# Its window module, found in the unpacked tree, draws a screenshot.
"$root/usr/games/vaylo" --headless --frames 5 --data-dir "$work/data" --screenshot "$work/shot.png" >/dev/null &&
  [ -s "$work/shot.png" ] || fail "the unpacked game's window module drew no screenshot"
"$root/usr/games/vaylo" --version | grep -qx 'vaylo [0-9][0-9.]*' || fail "vaylo --version"

# A sign-in as a returning player makes it; which game services answered shows in the
# data directory: the local folder's account file, or the server's device token.
cat >"$work/sign-in.vs" <<'SCRIPT'
pref set policy bool true
pref set gpg bool true
frames 2
until expect logged true within 10
SCRIPT
# The game alone keeps its account in the local folder.
XDG_CONFIG_DIRS="$root/etc/xdg" XDG_CONFIG_HOME="$work/config" \
  "$root/usr/games/vaylo" --headless --data-dir "$work/alone-data" --script "$work/sign-in.vs" >"$work/alone.log" 2>&1 ||
  { cat "$work/alone.log"; fail "the game alone did not sign in to its local folder"; }
[ -e "$work/alone-data/services/account.json" ] && [ ! -e "$work/alone-data/services/device-token" ] ||
  fail "the game alone did not use the local folder's game services"
dpkg-deb -e "$game" "$work/game-control"
grep -qx /etc/xdg/vaylo/settings.json "$work/game-control/conffiles" || fail "the game's system settings are not a conffile"
# What the game opens at run time rather than links (libcurl, ICU) is named by hand.
for dep in libcurl4 'libicu[0-9]+'; do
  grep -qE "^Depends:.*\<$dep\>" "$work/game-control/control" || fail "the game package does not depend on $dep"
done

# The menu entry starts the installed binary by its path (root's PATH lacks /usr/games),
# under the name the metainfo gives, and the metainfo rates what the game has.
desktop="$root/usr/share/applications/io.vaylo.Vaylo.desktop"
metainfo="$root/usr/share/metainfo/io.vaylo.Vaylo.metainfo.xml"
desktop-file-validate "$desktop" || fail "desktop entry"
grep -qx 'Exec=/usr/games/vaylo' "$desktop" || fail "the desktop entry's Exec is not /usr/games/vaylo"
appstreamcli validate --no-net "$metainfo" >/dev/null || fail "metainfo"
id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metainfo's id $id is not the desktop entry's"
[ -e "$root/usr/share/applications/$id.desktop" ] || fail "no desktop entry named $id.desktop"
grep -q '<content_attribute id="social-chat">' "$metainfo" || fail "the content rating leaves out the public boards"
grep -q '<content_attribute id="money-advertising">' "$metainfo" || fail "the content rating leaves out the video"

# Debian's build flags: position-independent, full RELRO (BIND_NOW), fortified calls and
# the stack protector, in the stripped binaries as they ship.
check_hardened() {  # BINARY
  local bin=$1 name
  name=$(basename "$1")
  # Read whole first: grep -q leaving a pipe early would fail it under pipefail.
  readelf -hldW --dyn-syms "$bin" >"$work/elf.txt"
  grep -q 'Type: *DYN' "$work/elf.txt" || fail "$name is not position-independent"
  grep -q GNU_RELRO "$work/elf.txt" || fail "$name has no RELRO segment"
  grep -qE '\(BIND_NOW\)|\(FLAGS_1\).*NOW' "$work/elf.txt" || fail "$name is not linked with BIND_NOW (full RELRO)"
  grep -qE ' __[a-z0-9_]+_chk(@|$)' "$work/elf.txt" || fail "$name calls no fortified functions (_FORTIFY_SOURCE)"
  grep -q ' __stack_chk_fail' "$work/elf.txt" || fail "$name has no stack protector"
}
if grep -qx 'VAYLO_DEB_BUILDFLAGS:BOOL=ON' "$build/CMakeCache.txt"; then
  hardened=1
  check_hardened "$root/usr/games/vaylo"
  check_hardened "$root$module"
else
  hardened=0
  echo "note: $build is built without Debian's build flags (VAYLO_DEB_BUILDFLAGS=OFF): hardening not checked"
fi

# Both packages on one machine, as installed: the server's postinst makes the request
# value, the server starts as its unit starts it, and the game, with nothing edited,
# gets a new best onto the board. Absolute paths move into the unpacked root; the server
# listens on a port the system picks, which the game is pointed at.
http_get() {  # PORT PATH
  exec 3<>"/dev/tcp/127.0.0.1/$1"
  printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$2" >&3
  cat <&3
  exec 3<&-
}
check_pair() {
  sed -e "s|/etc/|$root/etc/|g" -e "s|/run/systemd/system|$work/no-systemd|g" "$work/server-control/postinst" \
    >"$work/server-postinst"
  sh "$work/server-postinst" configure || fail "the server's postinst"
  local value="$root/etc/vaylo-server/request-value"
  [ -s "$value" ] || fail "the server's postinst made no request value"
  [ "$(stat -c %a "$value")" = 644 ] || fail "the request value is not readable by the game's players: $(stat -c %a "$value")"
  sed -i "s|/etc/vaylo-server/|$root/etc/vaylo-server/|" "$root/etc/xdg/vaylo/settings.json"
  local places=(-e "s|/var/lib/vaylo-server|$work/server-state|g" -e "s|/var/log/vaylo-server|$work/server-logs|g")
  exec_start=$(sed -n 's/^ExecStart=//p' "$root/lib/systemd/system/vaylo-server.service" |
    sed -e "s|/usr/|$root/usr/|g" -e "s|/etc/|$root/etc/|g" "${places[@]}" -e "s|%d/request-value|$value|g")
  sed -i "${places[@]}" "$root/etc/vaylo-server/vaylo-server.conf"
  mkdir -p "$work/server-state" "$work/server-logs"
  # shellcheck disable=SC2086  # the unit's command line, word by word
  $exec_start --listen 127.0.0.1:0 --port-file "$work/port" >"$work/server.log" 2>&1 &
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
  [ -s "$work/port" ] || { cat "$work/server.log"; fail "the unpacked server did not start as its unit starts it"; }
  port=$(cat "$work/port")
  cat >"$work/best.vs" <<'SCRIPT'
pref set policy bool true
pref set tutorial int 1
pref set blocks string "-2|0|2|0|-1|2|2|2"
frames 2
press normalPlayBtn
press normalPlayBtn
expect started true
frames 30
move Camera 0 250
call GameOver true
until expect-shown enterNickPanel true within 10
type nickField "Neighbour"
press submitButton
until expect-shown afkCanvas false within 10
SCRIPT
  XDG_CONFIG_DIRS="$root/etc/xdg" XDG_CONFIG_HOME="$work/config" VAYLO_SERVER_URL="http://127.0.0.1:$port/vaylo/" \
    "$root/usr/games/vaylo" --headless --seed 3 --system-language en --data-dir "$work/pair-data" \
    --script "$work/best.vs" >"$work/pair.log" 2>&1 || { cat "$work/pair.log"; fail "the installed game's best run"; }
  http_get "$port" /vaylo/GetLeaderboard.php >"$work/board.txt" || true
  grep -q Neighbour "$work/board.txt" || { cat "$work/board.txt" "$work/server.log"; fail "the best is not on the installed server's board"; }
  # The installed server verifies out of the box: a run the installed game really flies
  # (straight into the course, on the wall clock as in a window, so its replay records no
  # more time than passed since its ticket) is played again by the packaged verifier, and
  # its entry comes back marked verified. It waits before its run as a player would: the
  # first run ticket is asked for two seconds after start-up.
  cat >"$work/flown.vs" <<'SCRIPT'
pref set policy bool true
pref set tutorial int 1
pref set plays int 3
pref set blocks string "-2|0|2|0|-1|2|2|2"
frames 2
seconds 3
press normalPlayBtn
press normalPlayBtn
expect started true
axis 0
until expect lost true within 20
until expect-shown enterNickPanel true within 10
type nickField "Flyer"
press submitButton
until expect-shown afkCanvas false within 10
call LeaveLevel
frames 5
until expect replaysSending false within 10
SCRIPT
  XDG_CONFIG_DIRS="$root/etc/xdg" XDG_CONFIG_HOME="$work/config" VAYLO_SERVER_URL="http://127.0.0.1:$port/vaylo/" \
    "$root/usr/games/vaylo" --headless --real-time --seed 3 --system-language en --data-dir "$work/flown-data" \
    --script "$work/flown.vs" >"$work/flown.log" 2>&1 || { cat "$work/flown.log"; fail "the installed game's flown run"; }
  for _ in $(seq 100); do
    http_get "$port" '/vaylo/Board.php?board=normal' >"$work/verified.txt" || true
    grep -q 'Flyer|[0-9]*|v|[0-9]' "$work/verified.txt" && break
    sleep 0.1
  done
  grep -q 'Flyer|[0-9]*|v|[0-9]' "$work/verified.txt" ||
    { cat "$work/verified.txt" "$work/server.log"; fail "the installed server did not verify the installed game's replay"; }
  # Beside the server the game keeps its account there, out of the box: the first
  # sign-in makes one and this computer's token; the operator sees the device.
  XDG_CONFIG_DIRS="$root/etc/xdg" XDG_CONFIG_HOME="$work/config" VAYLO_SERVER_URL="http://127.0.0.1:$port/vaylo/" \
    "$root/usr/games/vaylo" --headless --data-dir "$work/pair-data" --script "$work/sign-in.vs" >"$work/pair-sign-in.log" 2>&1 ||
    { cat "$work/pair-sign-in.log" "$work/server.log"; fail "the installed game did not sign in to the installed server"; }
  [ -s "$work/pair-data/services/device-token" ] || fail "the installed game did not use the installed server's accounts"
  [ "$(stat -c %a "$work/pair-data/services/device-token")" = 600 ] || fail "the device token is readable by others"
  "$root/usr/bin/vaylo-server" --data-dir "$work/server-state" admin devices 1 >"$work/devices.txt" 2>&1 ||
    { cat "$work/devices.txt"; fail "the installed server lists no device for the game's account"; }
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
}

if [ -n "$server" ]; then
  check_contents "$server" /usr/bin/vaylo-server /usr/share/vaylo-server/banned_words.txt \
    /usr/bin/vaylo-verify /usr/share/man/man8/vaylo-verify.8.gz /usr/share/vaylo-server/content/settings.json \
    /usr/share/vaylo-server/content/scene/world.json /usr/share/vaylo-server/content/banned_words.txt \
    /usr/share/vaylo/settings.d/50-vaylo-server.json \
    /lib/systemd/system/vaylo-server.service /etc/vaylo-server/vaylo-server.conf \
    /usr/share/man/man8/vaylo-server.8.gz /usr/share/doc/vaylo-server/copyright
  dpkg-deb -e "$server" "$work/server-control"
  grep -qx /etc/vaylo-server/vaylo-server.conf "$work/server-control/conffiles" || fail "config file is not a conffile"
  dpkg -x "$server" "$root"
  "$root/usr/bin/vaylo-server" --help >/dev/null || fail "the unpacked server does not start"
  [ "$hardened" = 1 ] && check_hardened "$root/usr/bin/vaylo-server" && check_hardened "$root/usr/bin/vaylo-verify"
  # The packaged verifier plays the content beside it, the game's own version of it.
  env -u VAYLO_ASSETS_DIR "$root/usr/bin/vaylo-verify" --build-info >"$work/verify-build.txt" 2>&1 ||
    { cat "$work/verify-build.txt"; fail "the unpacked verifier found no content"; }
  [ "$(cut -d' ' -f2 "$work/verify-build.txt")" = "$(env -u VAYLO_ASSETS_DIR "$root/usr/bin/vaylo-verify" --assets "$root/usr/share/vaylo" --build-info | cut -d' ' -f2)" ] ||
    fail "the verifier's content is not the game package's of the same build"
  check_pair
  # Never an installed game's content: a game of another version beside the verifier
  # changes nothing it plays.
  before=$(env -u VAYLO_ASSETS_DIR "$root/usr/bin/vaylo-verify" --build-info)
  echo other >"$root/usr/share/vaylo/scene/other-version.txt"
  [ "$(env -u VAYLO_ASSETS_DIR "$root/usr/bin/vaylo-verify" --build-info)" = "$before" ] ||
    fail "the verifier plays the installed game's content instead of its own"
  rm "$root/usr/share/vaylo/scene/other-version.txt"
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
