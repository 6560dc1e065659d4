#!/usr/bin/env bash
# The JACK program when its server goes: for a server stopped (SIGTERM) and one killed
# (SIGKILL), the program must say so and exit with a failure status within a second.
#   hostile_jack_server.sh PROGRAM WORKDIR
set -uo pipefail
. "$(dirname "$0")/../support/jack_server.sh"
program=$1
work=$2
require_jack_tools jack_lsp
mkdir -p "$work"

failures=0
for signal in TERM KILL; do
  log="$work/program-$signal.log"
  start_jack_server "$work/jackd-$signal.log"
  server=$jack_server_pid
  "$program" >"$log" 2>&1 &
  client=$!
  pids+=("$client")
  for _ in $(seq 50); do
    jack_lsp 2>/dev/null | grep -q '^ZEM:' && break
    sleep 0.1
  done
  jack_lsp 2>/dev/null | grep -q '^ZEM:' || { echo "FAIL: the program's ports did not appear"; exit 1; }

  kill -"$signal" "$server"
  start=$(date +%s%N)
  # The program's own exit, watched for up to five seconds; it has to come within one.
  for _ in $(seq 100); do kill -0 "$client" 2>/dev/null || break; sleep 0.05; done
  elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  if kill -0 "$client" 2>/dev/null; then
    echo "FAIL ($signal): the program was still running ${elapsed_ms} ms after its server went"
    failures=$((failures + 1))
    continue
  fi
  wait "$client"
  status=$?
  wait "$server" 2>/dev/null
  if [ "$status" -eq 0 ] || [ "$elapsed_ms" -gt 1000 ] ||
     ! grep -q "the JACK server stopped or died" "$log"; then
    echo "FAIL ($signal): status $status after ${elapsed_ms} ms; the program said:"
    cat "$log"
    failures=$((failures + 1))
  else
    echo "PASS ($signal): status $status after ${elapsed_ms} ms: $(tail -1 "$log")"
  fi
done
exit $((failures > 0))
