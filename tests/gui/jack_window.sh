#!/usr/bin/env bash
# The JACK program's window on a dummy JACK server, under the X server with_display.sh
# starts, driven with xdotool as a user drives it: the Sweep knob dragged down to Off stops
# the marker (two pictures identical), then the Fres knob dragged up moves it to the right,
# to the higher cutoff the audio side now reports; a double-click brings Fres back to its
# default, a Shift-drag moves it less than a plain drag, and the wheel moves it up.
#   jack_window.sh PROGRAM WINDOW_CHECK WORKDIR
set -uo pipefail
. "$(dirname "$0")/jack_server.sh"
program=$1
check=$2
work=$3
for tool in xdotool xwininfo import; do
  command -v "$tool" >/dev/null ||
    { echo "SKIP: $tool is not installed (Debian: xdotool, x11-utils, imagemagick)"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work"
start_jack "$work"
"$program" >"$work/program.log" 2>&1 &
pids+=($!)
window=$(find_window) || { echo "FAIL: the JACK program shows no window"; cat "$work/program.log"; exit 1; }
sleep 0.7

# A vertical drag on a knob (the knobs' centres: layout.h, kFirstKnobX + 72 × slot, y 382;
# Sweep is in slot 6, after Sweep time and Sync).
drag() {  # x, pixels up (negative: down)
  xdotool mousemove --window "$window" "$1" 382 mousedown 1 \
    mousemove --window "$window" "$1" $((382 - $2 / 2)) \
    mousemove --window "$window" "$1" $((382 - $2)) mouseup 1
  sleep 0.7
}
marker() {
  "$check" "$1" | awk '/^marker/ { print $2 }'
}

drag $((56 + 72 * 6)) -150  # Sweep down to Off
shoot "$window" "$work/still1.ppm"
sleep 0.4
shoot "$window" "$work/still2.ppm"
cmp -s "$work/still1.ppm" "$work/still2.ppm" ||
  { echo "FAIL: with the sweep off the window still moves"; exit 1; }
before=$(marker "$work/still1.ppm")
drag 56 60  # Fres up
shoot "$window" "$work/after.ppm"
after=$(marker "$work/after.ppm")
echo "marker before the Fres drag: $before Hz, after it: $after Hz"
[ -n "$before" ] && [ -n "$after" ] || { echo "FAIL: no marker"; exit 1; }
awk -v a="$before" -v b="$after" 'BEGIN { exit !(b > 1.2 * a) }' ||
  { echo "FAIL: dragging Fres up did not raise the cutoff the audio side reports"; exit 1; }

xdotool mousemove --window "$window" 56 382 click --repeat 2 --delay 80 1
sleep 0.7
shoot "$window" "$work/reset.ppm"
reset=$(marker "$work/reset.ppm")
echo "after a double-click: $reset Hz"
awk -v a="$before" -v b="$reset" 'BEGIN { exit !(b > 0.97 * a && b < 1.03 * a) }' ||
  { echo "FAIL: a double-click did not bring Fres back to its default"; exit 1; }

xdotool keydown shift
drag 56 60
xdotool keyup shift
shoot "$window" "$work/fine.ppm"
fine=$(marker "$work/fine.ppm")
echo "after a Shift-drag as long: $fine Hz"
awk -v a="$before" -v f="$fine" -v b="$after" 'BEGIN { exit !(f > a && f < a + (b - a) / 3) }' ||
  { echo "FAIL: a Shift-drag does not take finer steps"; exit 1; }

xdotool mousemove --window "$window" 56 382 click --repeat 3 --delay 50 4
sleep 0.7
shoot "$window" "$work/wheel.ppm"
wheel=$(marker "$work/wheel.ppm")
echo "after three wheel notches up: $wheel Hz"
awk -v f="$fine" -v w="$wheel" 'BEGIN { exit !(w > f) }' ||
  { echo "FAIL: the wheel does not move Fres"; exit 1; }
echo "PASS"
