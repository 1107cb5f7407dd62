#!/usr/bin/env bash
# How the cost of a view, a check and a submission grows with a board: 1,000,000 names
# loaded in bulk against a board of 100, on both engines, through the real store with no
# view cache in front, plus the query plans that show index scans and no full scan.
# Usage: bench/server/scale.sh [--names N] [--repeats R] [--engine sqlite|postgresql|both]
set -euo pipefail
source "$(dirname "$0")/common.sh"

names=1000000
repeats=3000  # the cheapest calls take a few microseconds: enough of them to time
engines="sqlite postgresql"
while [ $# -gt 0 ]; do
  case "$1" in
    --names) names="$2"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    --engine) engines="$2"; [ "$2" = both ] && engines="sqlite postgresql"; shift 2 ;;
    *) echo "usage: $0 [--names N] [--repeats R] [--engine sqlite|postgresql|both]" >&2; exit 2 ;;
  esac
done
need sqlite3 sqlite3
build_store_bench

top_sql="SELECT name, score FROM scores WHERE board = 'normal' ORDER BY score DESC, reached LIMIT 10"
pg_top_sql="SELECT name, score FROM board_entries WHERE board = 'normal' ORDER BY score DESC, reached LIMIT 10"

# fill_sqlite PATH COUNT: COUNT names with random scores, in one transaction.
fill_sqlite() {
  sqlite3 "$1" <<EOF
PRAGMA journal_mode=WAL;
BEGIN;
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < $2)
INSERT INTO scores(board, name, score, reached, name_key, ban_key)
  SELECT 'normal', 'p' || i, abs(random()) % 1000000, i, 'P' || i, 'P' FROM c;
UPDATE meta SET value = $2 WHERE key = 'reached';
COMMIT;
ANALYZE;
EOF
}

fill_postgres() {  # fill_postgres DATABASE COUNT
  psql_run "$1" -c "INSERT INTO board_entries (board, name, score, name_key, ban_key)
    SELECT 'normal', 'p' || i, (random() * 1000000)::bigint, 'P' || i, 'P' FROM generate_series(1, $2) i" \
    -c "VACUUM ANALYZE board_entries"
}

# The small and the large board are measured in turn, five rounds each, and each round's
# large-over-small ratio is kept, so a busy moment of the machine lands on both sides of a
# pair; the summary is the min/median/max of those ratios (each round takes its
# submissions back off, so the boards keep their sizes). The store runs pinned to the
# cores in BENCH_CPUS.
declare -A cost ratios
pin=(taskset -c "${BENCH_CPUS:-10-13}")
measure() {  # measure ENGINE SIZE DATABASE
  while read -r op med p90; do
    cost[$1,$2,$op]="${med#median_us=}"
    printf "  %-10s %-9s %-13s %s %s\n" "$1" "$2" "$op" "$med" "$p90"
  done < <("${pin[@]}" "$store_bench" costs "$3" "$repeats")
}
# pair ENGINE: the ratios of this round's large and small board, per operation.
pair() {
  for op in view check submit_new submit_raise submit_8way; do
    local s=${cost[$1,100,$op]:-} l=${cost[$1,$names,$op]:-}
    [ -n "$s" ] && [ -n "$l" ] && ratios[$1,$op]+="$(echo "$l / $s" | bc -l) "
  done
}

for engine in $engines; do
  echo "== $engine: loading $names names and 100 names"
  if [ "$engine" = sqlite ]; then
    small="sqlite:$work/small.db"
    large="sqlite:$work/large.db"
    "$store_bench" init "$small"
    "$store_bench" init "$large"
    start=$(date +%s.%N)
    fill_sqlite "$work/small.db" 100 >/dev/null
    fill_sqlite "$work/large.db" "$names" >/dev/null
    printf "   bulk load: %.1f s\n" "$(echo "$(date +%s.%N) - $start" | bc -l)"
    echo "   plan of the view and the check:"
    sqlite3 "$work/large.db" "EXPLAIN QUERY PLAN $top_sql" | sed 's/^/     /'
    echo "   plan of a submission's reads (name key lookup):"
    sqlite3 "$work/large.db" "EXPLAIN QUERY PLAN SELECT score FROM scores WHERE board = 'normal' AND name_key = 'P5' AND dup = 0" |
      sed 's/^/     /'
  else
    start_postgres
    small="$(pg_url small)"
    large="$(pg_url large)"
    "$store_bench" init "$small"
    "$store_bench" init "$large"
    start=$(date +%s.%N)
    fill_postgres small 100 >/dev/null
    fill_postgres large "$names" >/dev/null
    printf "   bulk load: %.1f s\n" "$(echo "$(date +%s.%N) - $start" | bc -l)"
    echo "   plan of the view and the check:"
    psql_run large -c "EXPLAIN (ANALYZE, BUFFERS, COSTS OFF, TIMING OFF) $pg_top_sql" | sed 's/^/     /'
    echo "   plan of a submission (the upsert's conflict check is the primary key):"
    psql_run large -c "BEGIN" -c "EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF)
      INSERT INTO board_entries AS board (board, name, score, name_key) VALUES ('normal', 'p5', 2000000, 'P5')
      ON CONFLICT (board, name_key, dup) DO UPDATE SET score = excluded.score WHERE excluded.score > board.score" \
      -c "ROLLBACK" | sed 's/^/     /'
  fi
  echo "   per call, $repeats calls each (submit_8way: 8 threads at once), five rounds:"
  for round in 1 2 3 4 5; do
    measure "$engine" 100 "$small"
    measure "$engine" "$names" "$large"
    pair "$engine"
  done
done

echo
echo "== ratios, board of $names names over board of 100, per round (goal: within 1.5), load $(cut -d' ' -f1 /proc/loadavg)"
for engine in $engines; do
  for op in view check submit_new submit_raise submit_8way; do
    r=${ratios[$engine,$op]:-}
    [ -n "$r" ] || continue
    read -r lo mid hi < <(tr ' ' '\n' <<<"$r" | grep . | sort -g | awk '{v[NR]=$1} END {print v[1], v[int((NR+1)/2)], v[NR]}')
    printf "  %-10s %-13s min x%.2f  median x%.2f  max x%.2f\n" "$engine" "$op" "$lo" "$mid" "$hi"
  done
done
