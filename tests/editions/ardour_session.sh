#!/usr/bin/env bash
# Runs tests/editions/ardour_session.lua in Ardour 7 headless, over copies of the built
# VST3 and LV2 bundles.   ardour_session.sh BUILD_BIN_FOLDER WORKDIR
set -uo pipefail
bin=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ardour_editions.sh"
ardour_editions "$bin" "$work"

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
