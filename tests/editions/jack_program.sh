#!/usr/bin/env bash
# Runs the JACK program on a dummy JACK server: its ports appear and it passes audio, a
# metronome's clicks in, a recording of its outputs out.   jack_program.sh PROGRAM WORKDIR
set -uo pipefail
. "$(dirname "$0")/../support/jack_server.sh"
program=$1
work=$2
require_jack_tools jack_lsp jack_connect jack_metro jack_rec
mkdir -p "$work"
start_jack_server "$work/jackd.log"

"$program" >"$work/program.log" 2>&1 &
pids+=($!)
ports=""
for _ in $(seq 50); do
  ports=$(jack_lsp 2>/dev/null | grep '^ZEM:' || true)
  [ "$(echo "$ports" | grep -c .)" -ge 3 ] && break
  sleep 0.1
done
echo "ports:"; echo "$ports"
in_port=$(jack_lsp -p 2>/dev/null | awk '/^ZEM:/ { port = $0 } /input/ && port { print port; port = "" } /properties/ && !/input/ { port = "" }' | head -1)
out_ports=$(jack_lsp -p 2>/dev/null | awk '/^ZEM:/ { port = $0 } /output/ && port { print port; port = "" } /properties/ && !/output/ { port = "" }')
[ -n "$in_port" ] && [ "$(echo "$out_ports" | grep -c .)" -eq 2 ] ||
  { echo "FAIL: expected one input and two output ports of ZEM"; cat "$work/program.log"; exit 1; }

jack_metro -n metro -b 240 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^metro:' && break; sleep 0.1; done
jack_connect metro:240_bpm "$in_port" || { echo "FAIL: cannot connect the metronome"; exit 1; }
recording="$work/recording.wav"
rm -f "$recording"
# jack_rec registers its own ports and connects to the ones it is given.
timeout 10 jack_rec -f "$recording" -d 2 $out_ports >"$work/rec.log" 2>&1
[ -s "$recording" ] || { echo "FAIL: nothing recorded"; cat "$work/rec.log"; exit 1; }
# The clicks came through the filter: both outputs carry sound.
/usr/bin/python3 - "$recording" <<'PY'
import array, sys, wave
with wave.open(sys.argv[1]) as w:
    assert w.getsampwidth() == 2 and w.getnchannels() == 2, "expected 16-bit stereo"
    samples = array.array("h", w.readframes(w.getnframes()))
peaks = [max(abs(s) for s in samples[c::2]) / 32768.0 for c in range(2)]
print("frames %d, output peaks %.3f %.3f" % (len(samples) // 2, peaks[0], peaks[1]))
sys.exit(0 if min(peaks) > 0.01 else 1)
PY
status=$?
[ $status -eq 0 ] && echo "PASS: the JACK program's ports pass audio" || echo "FAIL: silence at the outputs"
exit $status
