#!/usr/bin/env bash
# Every edition with no X server named (DISPLAY unset): the CLAP and LV2 editions through
# the project's hosts, the CLAP one carrying its window; the JACK program on a dummy server;
# the VST3 and LV2 editions in Ardour. Each loads, plays and sounds as it does anywhere.
#   no_display.sh WINDOW_TESTS EDITION_TESTS JACK_SCRIPT PROGRAM BIN WORKDIR [sanitized]
# A sanitized build leaves out Ardour, which is not built with the sanitizers and cannot
# load its plug-ins, and the JACK program: with no display, DPF's JACK program still builds
# its window, and DGL's failed window reads memory it never set (fontstash), which the
# sanitizers stop at; the release build runs it.
set -uo pipefail
unset DISPLAY WAYLAND_DISPLAY
window_tests=$1 edition_tests=$2 jack_script=$3 program=$4 bin=$5 work=$6
here=$(cd "$(dirname "$0")/.." && pwd)
status=0
"$window_tests" --gtest_filter='NoDisplay.*' --gtest_brief=1 || status=1
"$edition_tests" --gtest_brief=1 || status=1
if [ "${7:-}" != sanitized ]; then
  "$jack_script" "$program" "$work/jack"
  result=$?
  [ $result -eq 0 ] || [ $result -eq 77 ] || status=1
  "$here/editions/ardour_session.sh" "$bin" "$work/ardour"
  result=$?
  [ $result -eq 0 ] || [ $result -eq 77 ] || status=1
fi
exit $status
