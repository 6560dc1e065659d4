# Sourced by the window tests that need a JACK server: runs them in a mount namespace with a
# /dev/shm of their own where it can (as root), so that neither the machine's JACK nor its
# leftovers are involved, and starts a dummy server of their own. Defines `pids` (every
# process started, ended on exit) and `start_jack WORKDIR`.
. "$(dirname "$0")/../support/private_shm.sh"
export JACK_DEFAULT_SERVER="zem-window-test"
export JACK_NO_AUDIO_RESERVATION=1
pids=()
end_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for _ in $(seq 20); do
    alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ $alive -eq 0 ] && break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
}
trap end_all EXIT
start_jack() {
  for tool in jackd jack_lsp; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (Debian: jackd2)"; exit 77; }
  done
  jackd --no-realtime -d dummy -r 48000 -p 256 >"$1/jackd.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    jack_lsp >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "FAIL: the dummy JACK server did not start"
  cat "$1/jackd.log"
  exit 1
}
# The id of the first window whose class is "ZEM-ZEM" (DGL names it BRAND-NAME), waiting up
# to five seconds for it.
find_window() {
  for _ in $(seq 50); do
    id=$(xwininfo -root -tree 2>/dev/null | awk '/"ZEM-ZEM"/ { print $1; exit }')
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# A picture of a window, as 8-bit binary PPM.
shoot() {
  import -window "$1" -depth 8 "ppm:$2"
}
