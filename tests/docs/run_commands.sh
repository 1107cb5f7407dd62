#!/usr/bin/env bash
# Runs every command of the docs' shell blocks (```sh in README.md and docs/*.md) as
# written, in order, in a fresh copy of the checkout (its tracked and new files, no
# build). A command that needs what a test cannot give (root, the installed packages,
# a window) is matched in the table below with the reason; one that serves until stopped
# is started on a port the system picks and asked for its health. Any other command
# must exit 0. A new command in the docs is run, or fails here until it is listed.
#   tests/docs/run_commands.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d)
server_pid=
trap 'if [ -n "$server_pid" ]; then kill -- "-$server_pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Commands not run here: a pattern (bash extended regex on the command) @@ why.
not_run=(
  '^sudo @@installs or manages the system'"'"'s packages and services (packaging.debs checks the packages)'
  '^curl http://127\.0\.0\.1:8787/@@asks the installed service (packaging.debs starts the packaged server)'
  '^(vaylo-server|sqlite3) .*/var/lib/private/vaylo-server@@works on the installed service'"'"'s state'
  '^\./run\.sh@@opens the game'"'"'s window until the player closes it'
  '^\./test\.sh@@is what CI runs on a fresh clone (.ci/run)'
)

# The fresh copy: what a clone of this tree holds.
clone="$work/clone"
mkdir -p "$clone"
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z -co --exclude-standard | tar --null --ignore-failed-read -T - -cf - 2>/dev/null) |
    tar -xf - -C "$clone"
else
  (cd "$src" && tar --exclude='./build*' -cf - .) | tar -xf - -C "$clone"
fi

# The shell blocks, one command a line (a trailing "# comment" is prose).
commands=()
for doc in "$clone/README.md" "$clone"/docs/*.md; do
  while IFS= read -r line; do
    line=$(sed -E 's/[[:space:]]+#[[:space:]].*$//; s/[[:space:]]+$//' <<<"$line")
    [ -n "$line" ] && commands+=("$line")
  done < <(awk '/^```sh[[:space:]]*$/{on=1; next} /^```/{on=0} on' "$doc")
done
[ ${#commands[@]} -gt 0 ] || fail "no shell blocks found in the docs"

ran=0
for cmd in "${commands[@]}"; do
  reason=
  for entry in "${not_run[@]}"; do
    if [[ "$cmd" =~ ${entry%%@@*} ]]; then reason=${entry#*@@}; break; fi
  done
  if [ -n "$reason" ]; then
    echo "not run: $cmd   ($reason)"
    continue
  fi
  echo "run: $cmd"
  if [[ "$cmd" =~ (^|[[:space:]])build/server/vaylo-server$ ]]; then
    # Serves until stopped: started as written, on a port the system picks.
    # In a process group of its own, so that stopping it stops the server itself and not
    # only the shell that started it.
    setsid bash -c 'cd "$1" && HOME="$2" eval "$3"' _ "$clone" "$work/home" \
      "$cmd --listen 127.0.0.1:0 --port-file $work/port" >"$work/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
    [ -s "$work/port" ] || { cat "$work/server.log"; fail "did not start serving: $cmd"; }
    exec 3<>"/dev/tcp/127.0.0.1/$(cat "$work/port")"
    printf 'GET /vaylo/health HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
    head -1 <&3 | grep -q ' 200 ' || fail "no healthy answer from: $cmd"
    exec 3<&-
    kill -- "-$server_pid"
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  else
    (cd "$clone" && HOME="$work/home" timeout 1200 bash -c "$cmd") >"$work/out.log" 2>&1 ||
      { code=$?; tail -40 "$work/out.log"; fail "exit $code from: $cmd"; }
  fi
  ran=$((ran + 1))
done
echo "docs ok: $ran commands ran, $((${#commands[@]} - ran)) need an installed system"
