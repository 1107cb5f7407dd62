# Shared by the server's load and scale scripts: tools, a scratch folder removed on exit,
# the timing helper, a throw-away PostgreSQL server on a Unix socket, and vaylo-server
# started on 127.0.0.1. Sourced, not run.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
server_bin="${VAYLO_SERVER:-$root/build/server/vaylo-server}"
request_value="Bench-Value-015"
work="$(mktemp -d /tmp/vaylo-bench-XXXXXX)"
chmod 755 "$work"
cleanups=()
cleanup() {
  for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[i]}" || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# need TOOL PACKAGE: installs the Debian package when the tool is missing and we are root;
# otherwise stops the script with a message saying what to install.
need() {
  command -v "$1" >/dev/null 2>&1 && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "bench: installing $2 for $1"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$2" >/dev/null || true
  fi
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "bench: skipped: $1 is missing (apt-get install $2)" >&2
    exit 0
  fi
}

require_server() {
  if [ ! -x "$server_bin" ]; then
    echo "bench: no vaylo-server at $server_bin: build first (or set VAYLO_SERVER)" >&2
    exit 1
  fi
}

# A free TCP port on 127.0.0.1 (for programs that cannot pick their own).
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Builds store_bench from the store's own sources (with the nickname rule they compare names by).
build_store_bench() {
  store_bench="$work/store_bench"
  g++ -O2 -std=c++20 -I"$root" -I/usr/include/postgresql -o "$store_bench" \
    "$root/bench/server/store_bench.cpp" "$root"/server/store/*.cpp \
    "$root"/server/store/sqlite/*.cpp "$root"/server/store/postgres/*.cpp "$root"/common/nickname_rule.cpp \
    -lsqlite3 -lpq -licui18n -licuuc -pthread
}

# Starts PostgreSQL in $work/pg (socket there, TCP off) and sets pg_url_base (append a
# database name) and pg_run (the prefix running its programs as the server's user).
start_postgres() {
  local bin
  bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
  if [ -z "$bin" ]; then
    echo "bench: skipped: PostgreSQL is not installed (scripts/setup.sh installs it)" >&2
    exit 0
  fi
  pg_dir="$work/pg"
  mkdir -p "$pg_dir"
  pg_run=()
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$pg_dir"
    pg_run=(runuser -u postgres --)
  fi
  "${pg_run[@]}" "$bin/initdb" -D "$pg_dir/data" -U postgres -A trust -E UTF8 --locale=C >"$pg_dir/initdb.log" 2>&1
  cat >>"$pg_dir/data/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$pg_dir'
max_connections = 300
shared_buffers = 256MB
EOF
  "${pg_run[@]}" "$bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w start >/dev/null
  cleanups+=("${pg_run[*]} $bin/pg_ctl -D $pg_dir/data -m fast -w stop >/dev/null")
  pg_url_base="postgresql:///?host=$pg_dir&user=postgres"
  psql_bin="$bin/psql"
}

# pg_url DATABASE: creates it and prints its URL.
pg_url() {
  "$psql_bin" -q -h "$pg_dir" -U postgres -d postgres -c "CREATE DATABASE $1" >/dev/null
  echo "postgresql:///$1?host=$pg_dir&user=postgres"
}

psql_run() {  # psql_run DATABASE SQL...
  local db="$1"
  shift
  "$psql_bin" -X -q -h "$pg_dir" -U postgres -d "$db" "$@"
}

# start_server NAME ARGS...: vaylo-server with its data in $work/NAME, rate limits off;
# sets server_port and server_pid. Stopped on exit. `server_prefix` (an array, e.g. taskset) goes before it.
server_prefix=()
start_server() {
  local name="$1"
  shift
  mkdir -p "$work/$name"
  VAYLO_REQUEST_VALUE="$request_value" "${server_prefix[@]}" "$server_bin" --listen 127.0.0.1:0 --port-file "$work/$name/port" \
    --data-dir "$work/$name/data" --submit-rate 0 --read-rate 0 --log-level warn \
    --access-log "$work/$name/access.log" "$@" >"$work/$name/server.log" 2>&1 &
  local pid=$!
  server_pid=$pid  # taskset, when it is the prefix, becomes the server
  cleanups+=("kill $pid 2>/dev/null; wait $pid 2>/dev/null")
  for _ in $(seq 200); do
    if [ -s "$work/$name/port" ]; then
      server_port="$(cat "$work/$name/port")"
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.05
  done
  echo "bench: vaylo-server did not start:" >&2
  cat "$work/$name/server.log" >&2
  exit 1
}

submit() {  # submit PORT SCRIPT NAME SCORE
  curl -s -o /dev/null -w '%{http_code}' --data-urlencode "n=$3" --data-urlencode "s=$4" \
    --data-urlencode "scr=$request_value" "http://127.0.0.1:$1/vaylo/$2"
}
