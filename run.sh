#!/usr/bin/env bash
# Builds the game (installing missing Debian packages first) and starts it. When the game
# points at the default local leaderboard address and nothing answers there, a local
# vaylo-server runs in the background for as long as the game does, so the boards work.
# Any arguments go to the game, e.g. ./run.sh --window 540x1170 --seed 7
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${CMAKE_FLAGS:-} >/dev/null
cmake --build "$build" --target vaylo vaylo-server -j"$(nproc)"

default_url="http://127.0.0.1:8787/vaylo/"

# The settings file the game reads: --config FILE, else settings.json of --assets DIR, else ours.
settings=assets/settings.json
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    --config) settings=${args[i + 1]:-$settings}; config_given=1 ;;
    --assets) [ -z "${config_given:-}" ] && settings=${args[i + 1]:-assets}/settings.json ;;
  esac
done

# Prints a string member of a JSON file (nothing when the file or the member is missing).
json_member() {
  perl -MJSON::PP -e 'local $/; open(my $f, "<", $ARGV[0]) or exit 0;
    my $d = eval { decode_json(<$f>) }; exit 0 unless ref $d eq "HASH";
    my $v = $d->{$ARGV[1]}; print $v if defined $v && !ref $v' "$1" "$2" 2>/dev/null || true
}

url=${VAYLO_SERVER_URL:-$(json_member "$settings" domainUrl)}
url=${url:-$default_url}
server_pid=
if [ "$url" = "$default_url" ] && ! (exec 3<>/dev/tcp/127.0.0.1/8787) 2>/dev/null; then
  value=${VAYLO_REQUEST_VALUE:-$(json_member "$settings" requestValue)}
  if [ -z "$value" ]; then
    echo "run.sh: no local leaderboard server: set VAYLO_REQUEST_VALUE or \"requestValue\" in $settings" >&2
  else
    data=${XDG_DATA_HOME:-$HOME/.local/share}/vaylo-server
    mkdir -p "$data"
    VAYLO_REQUEST_VALUE="$value" "$build/server/vaylo-server" --listen 127.0.0.1:8787 --data-dir "$data" \
      --access-log "$data/access.log" >>"$data/server.log" 2>&1 &
    server_pid=$!
    trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 50); do
      (exec 3<>/dev/tcp/127.0.0.1/8787) 2>/dev/null && break
      kill -0 "$server_pid" 2>/dev/null || { echo "run.sh: the local leaderboard server did not start; see $data/server.log" >&2; break; }
      sleep 0.1
    done
    echo "run.sh: local leaderboard server on $default_url (data in $data)"
  fi
fi

# With the local server, the game keeps its account and saved games there, unless told
# otherwise: by VAYLO_GAME_SERVICES, or by "gameServices" in the player's or the system's
# settings (the variable would override those files).
chosen=${VAYLO_GAME_SERVICES:-}
for f in "${XDG_CONFIG_HOME:-$HOME/.config}/vaylo/settings.json" /etc/xdg/vaylo/settings.json; do
  [ -n "$chosen" ] || chosen=$(json_member "$f" gameServices)
done
if [ "$url" = "$default_url" ] && [ -z "$chosen" ]; then export VAYLO_GAME_SERVICES=server; fi

set +e
"$build/vaylo" "$@"
status=$?
exit $status
