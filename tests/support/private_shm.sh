# Sourced first by the tests that start a JACK server of their own. JACK keeps its server
# registry in /dev/shm, with a few slots that servers killed elsewhere can leave taken; where
# it can (as root), the test runs again in a mount namespace of its own with a fresh /dev/shm,
# so neither the machine's JACK nor its leftovers are involved. Inside a chroot the root is no
# mount point and unshare cannot make every mount private: then only /dev/shm is made private
# (so nothing mounted there reaches the machine's).
if [ -z "${ZEM_JACK_PRIVATE_SHM:-}" ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  export ZEM_JACK_PRIVATE_SHM=1
  for propagation in private unchanged; do
    unshare --mount --propagation "$propagation" true 2>/dev/null || continue
    exec unshare --mount --propagation "$propagation" bash -c \
      'mount --make-private /dev/shm && mount -t tmpfs -o mode=1777 tmpfs /dev/shm &&
       exec "$0" "$@"' "$0" "$@"
  done
fi
