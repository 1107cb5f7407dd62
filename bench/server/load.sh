#!/usr/bin/env bash
# Load run of vaylo-server on this machine, 127.0.0.1 only, each wrk run bounded in time:
#  - the view endpoint against nginx serving a static file of the same bytes, at 8 and 64
#    connections, in interleaved rounds: requests a second and p99 latency, with the
#    ratio of each round and their min / median / max;
#  - the submission endpoint against a bare loop of the same prepared upsert.
# For a fair comparison the server and nginx run on the same cores, with as many I/O
# threads as nginx has workers, no access log and the same keep-alive time; wrk runs on
# cores of its own, and which one goes first alternates from round to round.
#  - with --slow-clients N: the view at 8 connections with and without N connections
#    trickling an endless header beside it (slow_clients.py), in interleaved rounds.
# Usage: bench/server/load.sh [--engine sqlite|postgresql] [--duration SECONDS] [--rounds N]
#                             [--server-cores LIST] [--wrk-cores LIST] [--slow-clients N]
# Needs a built vaylo-server (build/server/vaylo-server, or VAYLO_SERVER), wrk and nginx.
set -euo pipefail
source "$(dirname "$0")/common.sh"

engine=sqlite
duration=5
rounds=5
server_cores=1,2
wrk_cores=3-6
slow_clients=0
while [ $# -gt 0 ]; do
  case "$1" in
    --engine) engine="$2"; shift 2 ;;
    --duration) duration="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --server-cores) server_cores="$2"; shift 2 ;;
    --wrk-cores) wrk_cores="$2"; shift 2 ;;
    --slow-clients) slow_clients="$2"; shift 2 ;;
    *) echo "usage: $0 [--engine sqlite|postgresql] [--duration S] [--rounds N] [--server-cores L] [--wrk-cores L]" >&2
       exit 2 ;;
  esac
done
need wrk wrk
need nginx nginx-light
need curl curl
need taskset util-linux
require_server
build_store_bench

# How many cores a taskset list names ("1,2", "3-6").
count_cores() {
  local n=0 part
  IFS=, read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then n=$((n + ${part#*-} - ${part%-*} + 1)); else n=$((n + 1)); fi
  done
  echo $n
}
workers=$(count_cores "$server_cores")
wrk_threads=$(count_cores "$wrk_cores")
keep_alive=5

db_args=()
bare_db=""
if [ "$engine" = postgresql ]; then
  start_postgres
  db_args=(--database "$(pg_url load)")
  bare_db="$(pg_url bare)"
else
  bare_db="sqlite:$work/bare/vaylo-server.db"
  mkdir -p "$work/bare"
fi
"$store_bench" init "$bare_db"

server_prefix=(taskset -c "$server_cores")
start_server view "${db_args[@]}" --io-threads "$workers" --keep-alive-s "$keep_alive"
port=$server_port
# A full board of ten, names of typical length.
for i in $(seq 10); do submit "$port" SetScore.php "Player_$i$i" $((1000 * i + 17)) >/dev/null; done
curl -s "http://127.0.0.1:$port/vaylo/GetLeaderboard.php" >"$work/view.txt"
size=$(stat -c %s "$work/view.txt")

# nginx: its own prefix and configuration in the scratch folder, in the foreground.
ng="$work/nginx"
mkdir -p "$ng/www" "$ng/tmp"
cp "$work/view.txt" "$ng/www/view.txt"
chmod -R a+rX "$ng"
chmod a+rwx "$ng/tmp"
ng_port=$(free_port)
cat >"$ng/nginx.conf" <<EOF2
worker_processes $workers;
daemon off;
pid $ng/nginx.pid;
error_log $ng/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $ng/tmp/body;
  proxy_temp_path $ng/tmp/proxy;
  fastcgi_temp_path $ng/tmp/fastcgi;
  keepalive_requests 1000000;
  keepalive_timeout ${keep_alive}s;
  # Its file kept open, as the server keeps its list in memory.
  open_file_cache max=64 inactive=60s;
  open_file_cache_valid 60s;
  server {
    listen 127.0.0.1:$ng_port;
    location / { root $ng/www; default_type text/plain; }
  }
}
EOF2
taskset -c "$server_cores" nginx -p "$ng" -c "$ng/nginx.conf" 2>"$ng/start.log" &
ng_pid=$!
cleanups+=("kill $ng_pid 2>/dev/null; wait $ng_pid 2>/dev/null")
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$ng_port/view.txt" >/dev/null && break; sleep 0.05; done
if ! cmp -s <(curl -s "http://127.0.0.1:$ng_port/view.txt") "$work/view.txt"; then
  echo "bench: nginx did not serve the file:" >&2
  cat "$ng/start.log" "$ng/error.log" >&2
  exit 1
fi

# wrk's requests a second and p99 in milliseconds, as "RPS P99".
wrk_run() {  # wrk_run CONNECTIONS URL [SCRIPT]
  local threads=$(($1 < wrk_threads ? $1 : wrk_threads))
  local out
  out=$(taskset -c "$wrk_cores" wrk -t"$threads" -c"$1" -d"${duration}s" --latency ${3:+-s "$3"} "$2")
  echo "$out" >>"$work/wrk.log"
  local non2xx
  non2xx=$(echo "$out" | awk '/Non-2xx/ {print $5}')
  if [ -n "$non2xx" ]; then echo "bench: $non2xx answers were not 2xx from $2" >&2; fi
  echo "$out" | awk '
    /Requests\/sec/ {rps=$2}
    $1=="99%" {v=$2; u=v; gsub(/[0-9.]/,"",u); gsub(/[a-z]/,"",v);
               ms = (u=="us") ? v/1000 : (u=="ms") ? v : (u=="s") ? v*1000 : (u=="m") ? v*60000 : v; p99=ms}
    END {printf "%.0f %.3f\n", rps, p99}'
}

# min / median / max of the numbers given.
spread() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2;
  printf "%.2f / %.2f / %.2f", v[1], m, v[NR]}'; }

echo "vaylo-server view vs nginx, $size-byte body, keep-alive ${keep_alive}s, ${duration}s a run, $rounds rounds,"
echo "engine $engine; server and nginx ($workers workers) on cores $server_cores, wrk ($wrk_threads threads) on $wrk_cores"
printf "%-6s %-6s %12s %12s %7s %11s %11s %7s\n" round conns server_rps nginx_rps ratio server_p99 nginx_p99 p99x
declare -A ratios p99s
for r in $(seq "$rounds"); do
  for c in 8 64; do
    if [ $((r % 2)) -eq 1 ]; then
      read -r s_rps s_p99 < <(wrk_run "$c" "http://127.0.0.1:$port/vaylo/GetLeaderboard.php")
      read -r n_rps n_p99 < <(wrk_run "$c" "http://127.0.0.1:$ng_port/view.txt")
    else
      read -r n_rps n_p99 < <(wrk_run "$c" "http://127.0.0.1:$ng_port/view.txt")
      read -r s_rps s_p99 < <(wrk_run "$c" "http://127.0.0.1:$port/vaylo/GetLeaderboard.php")
    fi
    ratio=$(echo "$s_rps / $n_rps" | bc -l)
    p99x=$(echo "$s_p99 / $n_p99" | bc -l)
    ratios[$c]="${ratios[$c]:-} $ratio"
    p99s[$c]="${p99s[$c]:-} $p99x"
    printf "%-6s %-6s %12s %12s %7.2f %9sms %9sms %7.2f\n" "$r" "$c" "$s_rps" "$n_rps" "$ratio" "$s_p99" "$n_p99" "$p99x"
  done
done
for c in 8 64; do
  # shellcheck disable=SC2086
  echo "$c connections: view/nginx min/median/max $(spread ${ratios[$c]}), p99 server/nginx $(spread ${p99s[$c]})"
done

if [ "$slow_clients" -gt 0 ]; then
  echo
  echo "the view at 8 connections beside $slow_clients slow clients (trickling a header byte every 2 s)"
  printf "%-6s %14s %14s %8s\n" round alone beside ratio
  slow=()
  for r in $(seq "$rounds"); do
    read -r alone _ < <(wrk_run 8 "http://127.0.0.1:$port/vaylo/GetLeaderboard.php")
    taskset -c "$wrk_cores" python3 "$root/bench/server/slow_clients.py" "$port" "$slow_clients" &
    attack=$!
    sleep 1
    read -r beside _ < <(wrk_run 8 "http://127.0.0.1:$port/vaylo/GetLeaderboard.php")
    kill "$attack"; wait "$attack" 2>/dev/null || true
    ratio=$(echo "$beside / $alone" | bc -l)
    slow+=("$ratio")
    printf "%-6s %14s %14s %8.2f\n" "$r" "$alone" "$beside" "$ratio"
  done
  echo "beside/alone min/median/max $(spread "${slow[@]}")"
fi

# Submissions: every request a new name, so every one writes and drops the cached list.
cat >"$work/submit.lua" <<EOF2
local threads = 0
function setup(thread) threads = threads + 1; thread:set("tid", threads) end
function init(args) counter = 0 end
function request()
  counter = counter + 1
  local body = "n=w" .. tid .. "x" .. counter .. "&s=" .. counter .. "&scr=$request_value"
  return wrk.format("POST", "/vaylo/SetScore.php",
    {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end
EOF2
echo
echo "submissions vs a bare loop of the same upsert (one connection), engine $engine"
printf "%-28s %14s\n" what per_second
for c in 1 8; do
  read -r sub_rps sub_p99 < <(wrk_run "$c" "http://127.0.0.1:$port/vaylo/SetScore.php" "$work/submit.lua")
  printf "%-28s %14s   (p99 %sms)\n" "server, $c connection(s)" "$sub_rps" "$sub_p99"
  eval "sub_$c=$sub_rps"
done
bare=$(taskset -c "$server_cores" "$store_bench" bare-insert "$bare_db" "$duration" | sed 's/.*=//')
printf "%-28s %14s\n" "bare upsert loop" "$bare"
printf "ratio server/bare: %.2f at 1 connection, %.2f at 8\n" \
  "$(echo "$sub_1 / $bare" | bc -l)" "$(echo "$sub_8 / $bare" | bc -l)"
echo "(wrk output: kept in the scratch folder until exit; set KEEP=1 to print it)"
if [ "${KEEP:-0}" = 1 ]; then cat "$work/wrk.log"; fi
