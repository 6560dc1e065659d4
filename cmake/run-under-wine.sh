#!/bin/sh
# Runs one Windows program under wine, headless, in a wine prefix made for this run alone
# and removed afterwards, so that no state of an earlier run (or of the user's own prefix)
# takes part. Exits with the program's status.
#
# Wine answers 0 even when it cannot start a program at all: whoever calls this checks what
# the program printed, not only the status.
set -eu
prefix=$(mktemp -d "${TMPDIR:-/tmp}/zem-wine.XXXXXX")
cleanup() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
status=0
WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wine "$@" || status=$?
exit "$status"
