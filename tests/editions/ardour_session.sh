#!/usr/bin/env bash
# Runs tests/editions/ardour_session.lua in Ardour 7 headless, over copies of the built
# VST3 and LV2 bundles.   ardour_session.sh BUILD_BIN_FOLDER WORKDIR
set -uo pipefail
bin=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
scanner=/usr/lib/ardour7/ardour-vst3-scanner
command -v ardour7-lua >/dev/null && [ -x "$scanner" ] ||
  { echo "SKIP: Ardour 7 is not installed (Debian: ardour)"; exit 77; }

rm -rf "$work"
mkdir -p "$work/vst3" "$work/lv2" "$work/home"
# Copies keep the build's times: Ardour takes a scan cache no newer than its plug-in as stale.
cp -a "$bin/ZEM.vst3" "$work/vst3/"
cp -a "$bin/ZEM.lv2" "$work/lv2/"
# Ardour reads only its scan cache for VST3, in the home folder it is given.
export HOME="$work/home"
export VST3_PATH="$work/vst3"
export LV2_PATH="$work/lv2"
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$work/vst3/ZEM.vst3" >"$work/scan.log" 2>&1 ||
  { echo "FAIL: the VST3 scanner refuses the edition"; cat "$work/scan.log"; exit 1; }

run() {
  rm -rf "$work/session"
  ZEM_ARDOUR_SESSION="$work/session" timeout 120 ardour7-lua "$here/ardour_session.lua" \
    >"$work/ardour.log" 2>&1
  grep -E '^(VST3|LV2|FAIL|SILENT|RESULT)' "$work/ardour.log"
}
output=$(run)
# Under heavy load the dummy engine can run late and meter nothing: try once more.
if echo "$output" | grep -q '^SILENT'; then
  echo "silent under load; once more"
  output=$(run)
fi
echo "$output"
echo "$output" | grep -q '^RESULT: PASS'
