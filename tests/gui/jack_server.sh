# Sourced by the window tests that need a JACK server: runs them in a mount namespace with a
# /dev/shm of their own where it can (as root), so that neither the machine's JACK nor its
# leftovers are involved, and starts a dummy server of their own. Defines `pids` (every
# process started, ended on exit) and `start_jack WORKDIR`.
jack_server_name="zem-window-test"
. "$(dirname "${BASH_SOURCE[0]}")/../support/jack_server.sh"
start_jack() { start_jack_server "$1/jackd.log" 256; }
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
