#!/usr/bin/env bash
# Verified replays beside the boards, on this machine, 127.0.0.1 only, each run bounded:
#  - the verifier's time on a five-minute run (18,000 frames flown to the end) on one core;
#  - views (GetLeaderboard.php) and submissions (SetScore.php) while 8 verifications run,
#    against none, in interleaved rounds: the verifiers in a verify-worker process on
#    cores of its own (--verify-cores), or with --local as the server's own 8 slots
#    (children of the server, on the server's cores);
#    A control state runs 8 verifier loops on the verifiers' cores at their niceness with no
#    database, so busy/control is the part of the cost that the queue and its writes add;
#    each state's views per second of the server's CPU time tell a server doing more work a
#    view from one that was given less CPU;
#  - Board.php of a daily board of 1,000,000 entries against one of 100 (uncached reads).
# Usage: bench/server/verify_load.sh [--duration S] [--rounds N] [--server-cores L]
#                                    [--wrk-cores L] [--verify-cores L] [--local]
#                                    [--postgres] [--verify-nice N]
#  --postgres: the boards and the queue on a throw-away PostgreSQL (its own processes unpinned);
#  --verify-nice: the verifiers' niceness (the server's default 10; 0 for none).
# Needs a build with tests (build/verify/vaylo-verify, build/verify/vaylo_record_run), wrk.
set -euo pipefail
source "$(dirname "$0")/common.sh"

duration=5
rounds=3
server_cores=1,2
wrk_cores=3-6
verify_cores=7-10
local_slots=0
engine=sqlite
verify_nice=10
while [ $# -gt 0 ]; do
  case "$1" in
    --duration) duration="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --server-cores) server_cores="$2"; shift 2 ;;
    --wrk-cores) wrk_cores="$2"; shift 2 ;;
    --verify-cores) verify_cores="$2"; shift 2 ;;
    --local) local_slots=1; shift ;;
    --postgres) engine=postgresql; shift ;;
    --verify-nice) verify_nice="$2"; shift 2 ;;
    *) echo "usage: $0 [--duration S] [--rounds N] [--server-cores L] [--wrk-cores L] [--verify-cores L] [--local]" \
            "[--postgres] [--verify-nice N]" >&2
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
echo "== views and submissions with 8 verifications running (busy), against none (idle) and against"
echo "   8 verifier loops on the same cores at the same niceness, without the database (control)"
flags=(--verifier "$verify_bin" --verify-queue 100000 --verify-wall-seconds 600 --verify-cpu-seconds 600
       --verify-nice "$verify_nice")
db_flags=()
if [ "$engine" = postgresql ]; then
  start_postgres
  db_flags=(--database "$(pg_url vaylo_verify)")
fi
server_prefix=(taskset -c "$server_cores")
loop_cores=$verify_cores
if [ "$local_slots" = 1 ]; then
  start_server verified "${db_flags[@]}" "${flags[@]}" --verify-slots 8
  loop_cores=$server_cores
else
  start_server verified "${db_flags[@]}" "${flags[@]}" --verify-slots 0
  taskset -c "$verify_cores" "$server_bin" verify-worker --data-dir "$work/verified/data" "${db_flags[@]}" "${flags[@]}" \
    --verify-slots 8 --log-level warn >"$work/worker.log" 2>&1 &
  worker=$!
  cleanups+=("kill $worker 2>/dev/null; wait $worker 2>/dev/null")
fi
port=$server_port
submit "$port" SetScore.php Seed 1 >/dev/null
if [ "$engine" = postgresql ]; then
  ticket_key=$(psql_run vaylo_verify -At -c "SELECT value FROM server_secrets WHERE name = 'run_ticket_key'")
else
  ticket_key=$(python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute(
    "SELECT value FROM server_secrets WHERE name = '"'"'run_ticket_key'"'"'").fetchone()[0])' "$work/verified/data/vaylo-server.db")
fi
# Enough for a round: 8 slots, about 1.7 s a replay, busy for the two runs of wrk and more.
per_round=$(( (duration * 2 + 4) * 8 * 2 / 3 ))
# Long runs (150,000 frames, a second or more each to verify), each with a ticket of its
# own from long enough ago, signed with the server's key.
python3 - "$ticket_key" "$work/tickets" $(( per_round * rounds + 8 )) <<'PY'
import hashlib, hmac, secrets, sys, time
key, path, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(path, "w") as out:
    for _ in range(n):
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
# The server's CPU time so far (user + system), in clock ticks.
server_ticks() { awk '{print $14 + $15}' "/proc/$server_pid/stat"; }
hz=$(getconf CLK_TCK)
verifiers_running() { pgrep -c -f "^$verify_bin" || true; }
# wrk_views: "views/s views-per-server-CPU-second"
wrk_views() {
  local t0 t1 v
  t0=$(server_ticks)
  v=$(wrk_rps 8 "http://127.0.0.1:$port/vaylo/GetLeaderboard.php")
  t1=$(server_ticks)
  echo "$v $(python3 -c "print(round($v * $duration * $hz / max(1, $t1 - $t0)))")"
}
states=(idle control busy)
printf "%-6s %-8s %10s %12s %14s %10s %6s\n" round state views/s views/cpu-s submissions/s verifiers load
for r in $(seq "$rounds"); do
  # Each state goes first, second and third in turn.
  for k in 0 1 2; do
    state=${states[$(( (k + r) % 3 ))]}
    while [ "$(verifiers_running)" != 0 ]; do sleep 0.2; done
    loops=()
    if [ "$state" = busy ]; then
      feed "$per_round"
      sleep 1
    elif [ "$state" = control ]; then
      for _ in 1 2 3 4 5 6 7 8; do
        taskset -c "$loop_cores" nice -n "$verify_nice" \
          bash -c "while :; do \"$verify_bin\" <\"$work/long/1.vrep\" >/dev/null; done" &
        loops+=($!)
      done
      sleep 1
    fi
    running=$(verifiers_running)
    read -r views per_cpu < <(wrk_views)
    subs=$(wrk_rps 8 "http://127.0.0.1:$port/vaylo/SetScore.php" "$work/submit.lua")
    printf "%-6s %-8s %10s %12s %14s %10s %6s\n" "$r" "$state" "$views" "$per_cpu" "$subs" "$running" \
      "$(cut -d' ' -f1 /proc/loadavg)"
    echo "$r $state $views $subs $per_cpu" >>"$work/rounds"
    for p in "${loops[@]}"; do kill "$p"; done
    for p in "${loops[@]}"; do wait "$p" 2>/dev/null || true; done
  done
done
python3 - "$work/rounds" <<'PY'
import statistics, sys
rounds = {}
for line in open(sys.argv[1]):
    r, state, views, subs, per_cpu = line.split()
    rounds.setdefault(r, {})[state] = (float(views), float(subs), float(per_cpu))
def summary(label, a, b, i):
    ratios = [x[a][i] / x[b][i] for x in rounds.values() if x[b][i] > 0]
    print("%-40s %s   min %.2f  median %.2f  max %.2f" % (label, " ".join("%.2f" % q for q in ratios),
          min(ratios), statistics.median(ratios), max(ratios)))
summary("views busy/idle", "busy", "idle", 0)
summary("views control/idle", "control", "idle", 0)
summary("views busy/control (the database's part)", "busy", "control", 0)
summary("submissions busy/idle", "busy", "idle", 1)
summary("submissions busy/control", "busy", "control", 1)
summary("views per server CPU-second busy/idle", "busy", "idle", 2)
summary("views per server CPU-second busy/control", "busy", "control", 2)
PY

[ "$engine" = postgresql ] && exit 0  # the daily boards' figure is the SQLite one (scale.sh has both engines' plans)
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
