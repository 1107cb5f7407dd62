#!/bin/sh
# Two installations (two data directories) share one game-services folder: progress made
# on the first is read on the second's first start. Usage: shared_account.sh VAYLO WORKDIR
set -eu
vaylo="$1"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$work"
mkdir -p "$work"
"$vaylo" --headless --fresh --seed 1 --data-dir "$work/first" --services-dir "$work/account" \
  --script "$here/first_device.vs"
# The saved game is a plain file holding exactly the record.
record="$(cat "$work/account/saves/vaylo_data")"
[ "$record" = "250|0|4|0|0|2|0|0|0|0|0|1|1" ] || { echo "saved record: $record"; exit 1; }
VAYLO_SERVICES_DIR="$work/account" "$vaylo" --headless --fresh --seed 1 --data-dir "$work/second" \
  --script "$here/second_device.vs"
rm -rf "$work"
echo "shared account: progress carried over"
