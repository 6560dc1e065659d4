#!/usr/bin/env bash
# Every edition with no X server named (DISPLAY unset): the CLAP and LV2 editions through
# the project's hosts, the CLAP one carrying its window; the JACK program on a dummy server;
# the VST3 and LV2 editions in Ardour. Each loads, plays and sounds as it does anywhere.
#   no_display.sh WINDOW_TESTS EDITION_TESTS JACK_SCRIPT PROGRAM BIN WORKDIR [no-ardour]
# (Ardour, not built with the sanitizers, cannot load a sanitized build's plug-ins.)
set -uo pipefail
unset DISPLAY WAYLAND_DISPLAY
window_tests=$1 edition_tests=$2 jack_script=$3 program=$4 bin=$5 work=$6
here=$(cd "$(dirname "$0")/.." && pwd)
status=0
"$window_tests" --gtest_filter='NoDisplay.*' --gtest_brief=1 || status=1
"$edition_tests" --gtest_brief=1 || status=1
"$jack_script" "$program" "$work/jack"
result=$?
[ $result -eq 0 ] || [ $result -eq 77 ] || status=1
if [ "${7:-}" != no-ardour ]; then
  "$here/editions/ardour_session.sh" "$bin" "$work/ardour"
  result=$?
  [ $result -eq 0 ] || [ $result -eq 77 ] || status=1
fi
exit $status
