#!/usr/bin/env bash
# Runs a command with an X server of its own: a fresh Xvfb (Mesa's software GL draws into
# it), on the first free display number, ended when the command ends.
#   with_display.sh COMMAND [ARGS...]
set -uo pipefail
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed (Debian: xvfb)"; exit 77; }
unset WAYLAND_DISPLAY
# Software GL, the same on every machine.
export LIBGL_ALWAYS_SOFTWARE=1
for number in $(seq 90 140); do
  [ -e "/tmp/.X${number}-lock" ] && continue
  Xvfb ":$number" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
  server=$!
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$number" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$server" 2>/dev/null && [ -e "/tmp/.X11-unix/X$number" ]; then
    export DISPLAY=":$number"
    "$@"
    status=$?
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    exit $status
  fi
  wait "$server" 2>/dev/null
done
echo "FAIL: no Xvfb display could start"
exit 1
