#!/usr/bin/env bash
# Pictures of the linking screen as a player sees it, for checking its layout and texts
# by eye: every state (the hint, a code shown, a wrong and an expired code, linked, the
# device list with several devices, one of them signed out, the others signed out, the
# delete question, no network, the local folder) in English, Lithuanian and Russian, in
# a narrow and a wide window. Uses the game and the server of a finished build; a server of its own runs on
# 127.0.0.1 on a port the system picks while the pictures are taken.
#   scripts/link-screen-images.sh [OUTDIR] [BUILD_DIR]     (default: link-screen-images, build)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mkdir -p "${1:-link-screen-images}" && cd "${1:-link-screen-images}" && pwd)
build=${2:-build}
command -v curl >/dev/null || { echo "link-screen-images: needs curl" >&2; exit 1; }
work=$(mktemp -d)
server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  server_pid=
}
trap 'stop_server; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
value=link-screen-images

# A server whose link codes last CODE_SECONDS, with the link limits opened for the tour.
start_server() {  # CODE_SECONDS
  rm -f "$work/port"
  VAYLO_REQUEST_VALUE=$value "$build/server/vaylo-server" --listen 127.0.0.1:0 --port-file "$work/port" \
    --data-dir "$work/server" --link-code-seconds "$1" --link-rate 100000 --link-burst 100000 \
    --account-create-rate 100000 --account-create-burst 100000 >>"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
  [ -s "$work/port" ] || { cat "$work/server.log"; exit 1; }
  url="http://127.0.0.1:$(cat "$work/port")/vaylo/"
}
field() { sed -n "s/^$1=//p"; }
new_account() { curl -sf -X POST --data "device=$1" "${url}account" | field token; }
link_code() { curl -sf -X POST -H "Authorization: Bearer $1" "${url}account/link-code" | field code; }
join() { curl -sf -X POST --data "device=$2&code=$1" "${url}account/link" >/dev/null; }

run_game() {  # NAME LANGUAGE WxH SCRIPT [services]
  local services=${5:-server}
  SDL_AUDIODRIVER=dummy VAYLO_GAME_SERVICES=$services VAYLO_SERVER_URL="${url:-http://127.0.0.1:9/vaylo/}" \
    VAYLO_REQUEST_VALUE=$value "$build/vaylo" --headless --seed 1 --system-language "$2" --window "$3" \
    --data-dir "$work/game-$1" --script "$4" >"$work/game-$1.log" 2>&1 ||
    { cat "$work/game-$1.log" >&2; echo "link-screen-images: the $1 run failed" >&2; exit 1; }
}

# The start every run shares: consent given, signed in at the last start.
opening='pref set policy bool true
pref set gpg bool true
frames 5'

for size in 540x1170 1280x720; do
  for lang in en lt ru; do
    name=$lang-$size
    shot() { echo "frames 2"; echo "screenshot $out/$name-$1.png"; }
    answer() { echo "until expect linkBusy false within 10"; }
    # An expired code (from a server whose codes last a second), then the server the
    # screen talks to: another account with three computers and a live code for it.
    start_server 1
    expired=$(link_code "$(new_account old-laptop)")
    sleep 1.5
    stop_server
    start_server 600
    owner=$(new_account living-room-pc)
    join "$(link_code "$owner")" "work-laptop"
    join "$(link_code "$owner")" "kitchen-tablet"
    code=$(link_code "$owner")
    cat >"$work/$name.vs" <<SCRIPT
$opening
until expect logged true within 10
call OpenGPGmenu
call OpenLinkPanel
$(shot 1-hint)
press showCodeButton
$(answer)
$(shot 2-code)
type linkCodeField "ZZZZ-ZZZZ"
press useCodeButton
$(answer)
$(shot 3-wrong-code)
type linkCodeField "$expired"
press useCodeButton
$(answer)
$(shot 4-expired-code)
type linkCodeField "${code:0:4}-${code:4}"
press useCodeButton
$(answer)
until expect isSaving false within 10
$(shot 5-linked)
press devicesButton
$(answer)
$(shot 6-devices)
press revokeDeviceButton1
$(answer)
$(shot 6b-one-signed-out)
press revokeOthersButton
$(answer)
$(shot 7-revoked)
press deleteAccountButton
$(shot 8-delete-question)
SCRIPT
    run_game "$name" "$lang" "$size" "$work/$name.vs"
    stop_server

    # No network: the server is gone, the saved token cannot sign in.
    cat >"$work/$name-offline.vs" <<SCRIPT
$opening
frames 200
call OpenGPGmenu
call OpenLinkPanel
$(shot 9-offline)
type linkCodeField "ABCD-EFGH"
press useCodeButton
until expect linkBusy false within 20
$(shot 10-offline-code)
SCRIPT
    run_game "$name" "$lang" "$size" "$work/$name-offline.vs"
    # The local folder cannot link.
    cat >"$work/$name-local.vs" <<SCRIPT
$opening
frames 30
call OpenGPGmenu
call OpenLinkPanel
$(shot 11-local-folder)
SCRIPT
    run_game "$name-local" "$lang" "$size" "$work/$name-local.vs" local
  done
done
echo "link-screen-images: $(ls "$out" | wc -l) pictures in $out"
