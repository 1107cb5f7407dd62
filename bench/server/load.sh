#!/usr/bin/env bash
# Load run of vaylo-server on this machine, 127.0.0.1 only, each wrk run bounded in time:
#  - the view endpoint against nginx serving a static file of the same size (keep-alive,
#    8 and 64 connections): requests a second and p99 latency, with the ratios;
#  - the submission endpoint against a bare loop of the same prepared upsert.
# Usage: bench/server/load.sh [--engine sqlite|postgresql] [--duration SECONDS]
# Needs a built vaylo-server (build/server/vaylo-server, or VAYLO_SERVER), wrk and nginx.
set -euo pipefail
source "$(dirname "$0")/common.sh"

engine=sqlite
duration=10
while [ $# -gt 0 ]; do
  case "$1" in
    --engine) engine="$2"; shift 2 ;;
    --duration) duration="$2"; shift 2 ;;
    *) echo "usage: $0 [--engine sqlite|postgresql] [--duration SECONDS]" >&2; exit 2 ;;
  esac
done
need wrk wrk
need nginx nginx-light
need curl curl
require_server
build_store_bench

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

start_server view "${db_args[@]}"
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
cat >"$ng/nginx.conf" <<EOF
worker_processes auto;
daemon off;
pid $ng/nginx.pid;
error_log $ng/error.log warn;
events { worker_connections 4096; }
http {
  access_log $ng/access.log;
  client_body_temp_path $ng/tmp/body;
  proxy_temp_path $ng/tmp/proxy;
  fastcgi_temp_path $ng/tmp/fastcgi;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$ng_port;
    location / { root $ng/www; default_type text/plain; }
  }
}
EOF
nginx -p "$ng" -c "$ng/nginx.conf" 2>"$ng/start.log" &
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
  local threads=$(($1 < 8 ? $1 : 8))
  local out
  out=$(wrk -t"$threads" -c"$1" -d"${duration}s" --latency ${3:+-s "$3"} "$2")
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

echo "vaylo-server view vs nginx, $size-byte body, keep-alive, ${duration}s a run, engine $engine"
printf "%-6s %14s %14s %8s %12s %12s %8s\n" conns server_rps nginx_rps ratio server_p99 nginx_p99 p99x
for c in 8 64; do
  read -r s_rps s_p99 < <(wrk_run "$c" "http://127.0.0.1:$port/vaylo/GetLeaderboard.php")
  read -r n_rps n_p99 < <(wrk_run "$c" "http://127.0.0.1:$ng_port/view.txt")
  printf "%-6s %14s %14s %8.2f %10sms %10sms %8.2f\n" "$c" "$s_rps" "$n_rps" \
    "$(echo "$s_rps / $n_rps" | bc -l)" "$s_p99" "$n_p99" "$(echo "$s_p99 / $n_p99" | bc -l)"
done

# Submissions: every request a new name, so every one writes and drops the cached list.
cat >"$work/submit.lua" <<EOF
local threads = 0
function setup(thread) threads = threads + 1; thread:set("tid", threads) end
function init(args) counter = 0 end
function request()
  counter = counter + 1
  local body = "n=w" .. tid .. "x" .. counter .. "&s=" .. counter .. "&scr=$request_value"
  return wrk.format("POST", "/vaylo/SetScore.php",
    {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end
EOF
echo
echo "submissions vs a bare loop of the same upsert (one connection), engine $engine"
printf "%-28s %14s\n" what per_second
for c in 1 8; do
  read -r sub_rps sub_p99 < <(wrk_run "$c" "http://127.0.0.1:$port/vaylo/SetScore.php" "$work/submit.lua")
  printf "%-28s %14s   (p99 %sms)\n" "server, $c connection(s)" "$sub_rps" "$sub_p99"
  eval "sub_$c=$sub_rps"
done
bare=$("$store_bench" bare-insert "$bare_db" "$duration" | sed 's/.*=//')
printf "%-28s %14s\n" "bare upsert loop" "$bare"
printf "ratio server/bare: %.2f at 1 connection, %.2f at 8\n" \
  "$(echo "$sub_1 / $bare" | bc -l)" "$(echo "$sub_8 / $bare" | bc -l)"
echo "(wrk output: kept in the scratch folder until exit; set KEEP=1 to print it)"
if [ "${KEEP:-0}" = 1 ]; then cat "$work/wrk.log"; fi
