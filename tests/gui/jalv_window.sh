#!/usr/bin/env bash
# The LV2 edition's window in jalv.gtk3 on a dummy JACK server, under the X server
# with_display.sh starts: it appears, at the window's size, with its marker at the cutoff
# the plug-in reports on its output port.
#   jalv_window.sh WINDOW_CHECK BUNDLE WORKDIR
set -uo pipefail
. "$(dirname "$0")/jack_server.sh"
check=$1
bundle=$2
work=$3
for tool in jalv.gtk3 xwininfo import; do
  command -v "$tool" >/dev/null ||
    { echo "SKIP: $tool is not installed (Debian: jalv, x11-utils, imagemagick)"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work/lv2"
ln -s "$bundle" "$work/lv2/ZEM.lv2"
start_jack "$work"

# Still: the sweep off, a resonant peak at a fixed cutoff.
LV2_PATH="$work/lv2" jalv.gtk3 -c fres=0.5 -c resonance=0.8 -c sweep=0 -c input=-12 \
  --print-controls urn:zem:zem >"$work/jalv.log" 2>&1 &
jalv=$!
pids+=($jalv)
window=$(find_window) || { echo "FAIL: jalv shows no ZEM window"; cat "$work/jalv.log"; exit 1; }
sleep 1
geometry=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
echo "window $window, $geometry"
[ "$geometry" = "836x484" ] || { echo "FAIL: the window is $geometry, not 836x484"; exit 1; }
shoot "$window" "$work/jalv.ppm" || { echo "FAIL: no picture of the window"; exit 1; }
kill "$jalv"
wait "$jalv" 2>/dev/null
# jalv prints each output port as it changes: the last cutoff it printed.
hz=$(awk -F'[ =]+' '/cutoff_now/ { v = $2 } END { print v }' "$work/jalv.log")
echo "the plug-in reports cutoff_now = $hz"
[ -n "$hz" ] || { echo "FAIL: jalv printed no cutoff_now"; cat "$work/jalv.log"; exit 1; }
"$check" "$work/jalv.ppm" "$hz" || { echo "FAIL: the marker is not at $hz Hz"; exit 1; }
echo "PASS"
