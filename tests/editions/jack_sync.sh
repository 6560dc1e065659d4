#!/usr/bin/env bash
# Sync in the JACK program: a client of the tests' own (jack_sync_client) is the dummy
# server's timebase master, picks a synced preset with a program change and records the
# sweep; the cycle lasts the preset's note value at each tempo and meter it sets.
#   jack_sync.sh PROGRAM CLIENT WORKDIR
set -uo pipefail
. "$(dirname "$0")/../support/jack_server.sh"
program=$1
client=$2
work=$3
require_jack_tools jack_lsp
mkdir -p "$work"
start_jack_server "$work/jackd.log"

"$program" >"$work/program.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  jack_lsp 2>/dev/null | grep -q '^ZEM:events-in' && break
  sleep 0.1
done
jack_lsp 2>/dev/null | grep -q '^ZEM:events-in' ||
  { echo "FAIL: the JACK program has no events-in port"; cat "$work/program.log"; exit 1; }

# One program, several songs in turn: the quarter-note wah at two tempi, then the one-bar
# sweep in 3/4, whose cycle follows the meter.
status=0
while IFS='|' read -r preset bpm beats cycle seconds; do
  echo "== $preset at $bpm BPM, $beats beats a bar"
  "$client" "$preset" "$bpm" "$beats" "$cycle" "$seconds" || status=1
done <<'CASES'
Quarter-Note Wah|90|4|1|8
Quarter-Note Wah|140|4|1|8
One-Bar Sweep|160|3|3|8
CASES
[ $status -eq 0 ] && echo "PASS: the sweep's cycle follows the JACK transport's tempo and meter" ||
  echo "FAIL: the sweep's cycle did not follow the JACK transport"
exit $status
