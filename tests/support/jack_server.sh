# Sourced by the tests that start a dummy JACK server of their own. Runs the test in a mount
# namespace with a /dev/shm of its own where it can (private_shm.sh), and defines:
#   pids                    every process the test started, ended when the test exits
#   end_all                 ends them: politely, then, after two seconds, by force
#   require_jack_tools T..  skips the test (status 77) when a JACK tool is missing
#   start_jack_server LOG [PERIOD]
#                           starts the dummy server (48 kHz, PERIOD frames a block, 512 by
#                           default) with its output in LOG and waits up to ten seconds for
#                           it to answer; its process id is then in jack_server_pid
# The server's name is jack_server_name if the test set it before sourcing this, else
# "zem-test": one fixed name, since the server registry has a few slots only and a name used
# again takes its old slot rather than a new one.
. "$(dirname "${BASH_SOURCE[0]}")/private_shm.sh"
export JACK_DEFAULT_SERVER="${jack_server_name:-zem-test}"
export JACK_NO_AUDIO_RESERVATION=1
pids=()
jack_server_pid=""
end_all() {
  local pid alive
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  # A JACK client or server can hang on its way out; give them a moment, then end them.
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
require_jack_tools() {
  local tool
  for tool in jackd "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (Debian: jackd2)"; exit 77; }
  done
}
start_jack_server() {
  local log=$1 period=${2:-512}
  require_jack_tools jack_lsp
  jackd --no-realtime -d dummy -r 48000 -p "$period" >"$log" 2>&1 &
  jack_server_pid=$!
  pids+=("$jack_server_pid")
  for _ in $(seq 100); do
    jack_lsp >/dev/null 2>&1 && return 0
    kill -0 "$jack_server_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: the dummy JACK server did not start"
  cat "$log"
  exit 1
}
