#!/usr/bin/env bash
# Verified replays beside the boards, on this machine, 127.0.0.1 only, each run bounded:
#  - the verifier's time on a five-minute run (18,000 frames flown to the end) on one core;
#  - views (GetLeaderboard.php) and submissions (SetScore.php) while 8 verifications run,
#    against none, in interleaved rounds: the verifiers in a verify-worker process on
#    cores of its own (--verify-cores), or with --local as the server's own 8 slots
#    (children of the server, on the server's cores);
#  - Board.php of a daily board of 1,000,000 entries against one of 100 (uncached reads).
# Usage: bench/server/verify_load.sh [--duration S] [--rounds N] [--server-cores L]
#                                    [--wrk-cores L] [--verify-cores L] [--local]
# Needs a build with tests (build/verify/vaylo-verify, build/verify/vaylo_record_run), wrk.
set -euo pipefail
source "$(dirname "$0")/common.sh"

duration=5
rounds=3
server_cores=1,2
wrk_cores=3-6
verify_cores=7-10
local_slots=0
while [ $# -gt 0 ]; do
  case "$1" in
    --duration) duration="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --server-cores) server_cores="$2"; shift 2 ;;
    --wrk-cores) wrk_cores="$2"; shift 2 ;;
    --verify-cores) verify_cores="$2"; shift 2 ;;
    --local) local_slots=1; shift ;;
    *) echo "usage: $0 [--duration S] [--rounds N] [--server-cores L] [--wrk-cores L] [--verify-cores L] [--local]" >&2
       exit 2 ;;
  esac
done
need wrk wrk
need taskset util-linux
require_server
verify_bin="$root/build/verify/vaylo-verify"
record_bin="$root/build/verify/vaylo_record_run"
for b in "$verify_bin" "$record_bin"; do
  [ -x "$b" ] || { echo "bench: no $b: build with the tests first" >&2; exit 1; }
done
wrk_threads=2

wrk_rps() {  # wrk_rps CONNECTIONS URL [SCRIPT]
  taskset -c "$wrk_cores" wrk -t"$wrk_threads" -c"$1" -d"${duration}s" ${3:+-s "$3"} "$2" | awk '/Requests\/sec/ {printf "%.0f\n", $2}'
}

echo "== the verifier on a five-minute run, one core"
"$record_bin" --frames 18000 --seed 1 >"$work/five.vrep" 2>"$work/record.log"
"$verify_bin" <"$work/five.vrep"
for i in 1 2 3 4 5; do
  /usr/bin/time -f "%e s elapsed, %U s user" taskset -c "${verify_cores%%[-,]*}" "$verify_bin" <"$work/five.vrep" >/dev/null
done 2>&1

echo
echo "== views and submissions with 8 verifications running, against none"
flags=(--verifier "$verify_bin" --verify-queue 100000 --verify-wall-seconds 600 --verify-cpu-seconds 600)
server_prefix=(taskset -c "$server_cores")
if [ "$local_slots" = 1 ]; then
  start_server verified "${flags[@]}" --verify-slots 8
else
  start_server verified "${flags[@]}" --verify-slots 0
  taskset -c "$verify_cores" "$server_bin" verify-worker --data-dir "$work/verified/data" "${flags[@]}" --verify-slots 8 \
    --log-level warn >"$work/worker.log" 2>&1 &
  worker=$!
  cleanups+=("kill $worker 2>/dev/null; wait $worker 2>/dev/null")
fi
port=$server_port
submit "$port" SetScore.php Seed 1 >/dev/null
# Long runs (150,000 frames, a second or more each to verify), each with a ticket of its
# own from long enough ago, signed with the server's key.
python3 - "$work/verified/data/vaylo-server.db" "$work/tickets" <<'PY'
import hashlib, hmac, secrets, sqlite3, sys, time
key = sqlite3.connect(sys.argv[1]).execute("SELECT value FROM server_secrets WHERE name='run_ticket_key'").fetchone()[0]
with open(sys.argv[2], "w") as out:
    for _ in range(400):
        ms = int(time.time() * 1000) - 3_000_000
        body = "1.%d.%s.%s" % (ms, time.strftime("%Y-%m-%d", time.gmtime(ms / 1000)), secrets.token_hex(16))
        out.write(body + "." + hmac.new(key.encode(), body.encode(), hashlib.sha256).hexdigest() + "\n")
PY
mkdir -p "$work/long"
"$record_bin" --frames 150000 --seed 1 --tickets "$work/tickets" --out-dir "$work/long" 2>>"$work/record.log"
next_replay=1
feed() {  # feed N: submits the next N long replays
  python3 - "$port" "$request_value" "$work/long" "$next_replay" "$1" <<'PY'
import base64, sys, urllib.parse, urllib.request
port, value, folder, first, n = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
for i in range(first, first + n):
    data = open("%s/%d.vrep" % (folder, i), "rb").read()
    body = urllib.parse.urlencode({"n": "Runner%d" % i, "scr": value, "r": base64.b64encode(data).decode()}).encode()
    urllib.request.urlopen("http://127.0.0.1:%s/vaylo/SubmitReplay.php" % port, body).read()
PY
  next_replay=$((next_replay + $1))
}
cat >"$work/submit.lua" <<EOF2
local threads = 0
function setup(thread) threads = threads + 1; thread:set("tid", threads) end
function init(args) counter = 0 end
function request()
  counter = counter + 1
  local body = "n=w" .. tid .. "x" .. counter .. math.random(1000000) .. "&s=" .. counter .. "&scr=$request_value"
  return wrk.format("POST", "/vaylo/SetScore.php", {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end
EOF2
printf "%-7s %-6s %12s %14s %12s\n" round state views/s submissions/s verifiers
for r in $(seq "$rounds"); do
  for state in idle busy; do
    if [ "$state" = busy ]; then
      # Enough for the round: 8 slots, about 1.2 s a replay.
      feed $(( (duration * 2 + 2) * 8 ))
      sleep 1
    else
      while [ "$(pgrep -c -f "^$verify_bin" || true)" != 0 ]; do sleep 0.2; done
    fi
    running=$(pgrep -c -f "^$verify_bin" || true)
    views=$(wrk_rps 8 "http://127.0.0.1:$port/vaylo/GetLeaderboard.php")
    subs=$(wrk_rps 8 "http://127.0.0.1:$port/vaylo/SetScore.php" "$work/submit.lua")
    printf "%-7s %-6s %12s %14s %12s\n" "$r" "$state" "$views" "$subs" "$running"
    eval "${state}_views_$r=$views; ${state}_subs_$r=$subs"
  done
done
for r in $(seq "$rounds"); do
  eval "echo \"round $r: views busy/idle \$(python3 -c \"print(round(\$busy_views_$r/\$idle_views_$r, 3))\"), submissions busy/idle \$(python3 -c \"print(round(\$busy_subs_$r/\$idle_subs_$r, 3))\")\""
done

echo
echo "== Board.php: a daily board of 1,000,000 entries against one of 100"
start_server daily --log-level warn
# Written beside the running server (WAL): the daily boards are read uncached.
python3 - "$work/daily/data/vaylo-server.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
for board, n in (("daily:2026-01-01", 1_000_000), ("daily:2026-01-02", 100)):
    db.executemany("INSERT INTO scores(board, name, score, reached, name_key, ban_key, verified, replay_id) "
                   "VALUES (?, ?, ?, ?, ?, NULL, 1, ?)",
                   ((board, "n%d" % i, (i * 7919) % 100003, i, "K%d" % i, i) for i in range(n)))
db.commit()
PY
for r in $(seq "$rounds"); do
  big=$(wrk_rps 8 "http://127.0.0.1:$server_port/vaylo/Board.php?board=daily&day=2026-01-01")
  small=$(wrk_rps 8 "http://127.0.0.1:$server_port/vaylo/Board.php?board=daily&day=2026-01-02")
  echo "round $r: 1,000,000 entries $big/s, 100 entries $small/s, time a view large/small $(python3 -c "print(round($small/$big, 3))")"
done
