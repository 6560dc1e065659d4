#!/usr/bin/env bash
# The Debian package on a machine that has never seen ZEM: a fresh Debian 12 root, made with
# mmdebstrap, where apt-get installs the package with what it needs, then Ardour 7. There,
# with no path variable set:
#   - zem --version and zem info run, and zem opens the installed library;
#   - Ardour finds the VST 1.0 library, the VST3 and the LV2 edition in the folders it
#     searches by itself and plays noise through each (ardour_installed.lua);
#   - apt-get remove zem leaves no file or folder of the package behind.
#   fresh_root_test.sh DEB WORKDIR
# Needs root and mmdebstrap. The minimal root is made once and kept in $ZEM_FRESH_ROOT_CACHE
# (default /var/tmp/zem-fresh-root); each run unpacks a new copy of it.
set -euo pipefail
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$2
here=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "SKIP: a fresh root needs root"; exit 0; }
command -v mmdebstrap >/dev/null || { echo "FAIL: needs mmdebstrap (apt-get install mmdebstrap)"; exit 1; }

cache=${ZEM_FRESH_ROOT_CACHE:-/var/tmp/zem-fresh-root}
base=$cache/bookworm-minbase.tar
mkdir -p "$cache"
if [ ! -f "$base" ]; then
  echo "fresh root: making a minimal Debian 12 root (once; kept in $cache)"
  mmdebstrap --variant=minbase --format=tar --include=ca-certificates bookworm "$base.part" \
    >"$cache/mmdebstrap.log" 2>&1 || { echo "FAIL: mmdebstrap, see $cache/mmdebstrap.log"; exit 1; }
  mv "$base.part" "$base"
fi

mkdir -p "$work"
work=$(cd "$work" && pwd)
# The root stays out of the build folder: removing a build never reaches into its mounts.
root=$(mktemp -d /var/tmp/zem-fresh-root.XXXXXX)
unmount() {
  local m
  for m in sys dev proc; do
    umount -R "$root/$m" 2>/dev/null || umount -lR "$root/$m" 2>/dev/null || true
  done
}
cleanup() {
  unmount
  # Never delete through a mount still in place.
  if findmnt -rn -o TARGET | grep -q "^$root/"; then
    echo "fresh root: mounts left under $root; not removing it" >&2
  else
    rm -rf "$root"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
tar -C "$root" -xf "$base"
# The same package sources as this machine.
rm -f "$root/etc/apt/sources.list"
cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/" 2>/dev/null || true
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mkdir -p "$root/srv/zem"
cp "$deb" "$root/srv/zem/"
cp "$here/ardour_installed.lua" "$here/in_root.sh" "$root/srv/zem/"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --rbind /sys "$root/sys"

log=$work/fresh-root.log
echo "fresh root: installing $(basename "$deb") and Ardour, testing; the full log is $log"
set +e
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  TERM=dumb DEBIAN_FRONTEND=noninteractive bash /srv/zem/in_root.sh "/srv/zem/$(basename "$deb")" \
  >"$log" 2>&1
status=$?
set -e
grep -E '^(PASS|FAIL|SKIP|VST|VST3|LV2|RESULT|SILENT|zem )' "$log" || true
[ $status -eq 0 ] || { echo "FAIL: the package test in the fresh root (exit $status); the end of $log:"; tail -n 30 "$log"; }
exit $status
