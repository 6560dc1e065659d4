#!/bin/sh
# lv2_bench on the LV2 edition alone: it loads the bundle through the project's LV2 host,
# runs it and prints the side-by-side table, one row per plug-in named. Skipped, with a
# message, when lilv finds no ZEM plug-in in the bundle.
#   lv2_bench.sh LV2_BENCH BUNDLE
set -u
bench=$1
bundle=$2
uri=urn:zem:zem
# Nothing installed takes part: the bundle is the only one lilv reads.
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# $1: the settings after the URIs; $2: how many rows the table must have.
check_table() {
  # shellcheck disable=SC2086  # the plug-ins and settings are words on purpose
  out=$(LV2_PATH=$empty "$bench" --bundle "$bundle" $1 --block 64 --seconds 0.01 \
    --repetitions 2 2>&1)
  status=$?
  echo "$out"
  if [ $status -ne 0 ] && echo "$out" | grep -q "lilv finds no LV2 plug-in $uri"; then
    echo "skipped: lilv finds no LV2 bundle with $uri at $bundle"
    exit 77
  fi
  [ $status -eq 0 ] || fail "lv2_bench exited with $status"
  echo "$out" | grep -qx "block 64 frames, run, median of 2 repetitions of 0.01 s of audio" ||
    fail "no heading"
  echo "$out" | grep -Eq '^plug-in +ns/sample +vs first +core at 44100 Hz$' || fail "no columns"
  rows=$(echo "$out" |
    grep -Ec "^$uri( \([0-9]+\))? +[0-9]+\.[0-9]{2} +[0-9]+\.[0-9]{2} +[0-9]+\.[0-9]{3}%$")
  [ "$rows" -eq "$2" ] || fail "$rows rows of figures, not $2"
  echo "$out" | grep -Eq "^$uri +[0-9.]+ +1\.00 " || fail "the first row is not the measure"
}

check_table "$uri" 1
# Twice, the second in two-pole mode with the sweep off, told apart by its count.
check_table "$uri $uri poles=1 sweep=0" 2
echo "$out" | grep -q "^$uri (2): ZEM, from .*, with poles=1 sweep=0$" || fail "settings not shown"
echo "passed"
