#!/usr/bin/env bash
# ./run install then ./run uninstall, for a user, leave the home folder as it was: every file,
# folder, link, mode and content, in a home with nothing yet and in one that already holds
# plug-ins and programs of its own.   round_trip.sh INSTALL_SCRIPT BUILD WORKDIR
set -euo pipefail
script=$1
build=$2
work=$3
rm -rf "$work"
mkdir -p "$work"

# Every path under the home with its type, mode and content.
snapshot() {
  (cd "$1" && find . -printf '%y %m %p %l\n' | sort &&
    find . -type f -exec sha256sum {} + | sort -k 2)
}

empty_home() { :; }
lived_in_home() {
  mkdir -p .vst .vst3/Other.vst3/Contents .lv2/other.lv2 .clap .local/bin .local/share/doc
  echo "another plug-in" >.vst/other.so
  echo "a bundle" >.vst3/Other.vst3/Contents/plugin.so
  echo "@prefix lv2: <http://lv2plug.in/ns/lv2core#> ." >.lv2/other.lv2/manifest.ttl
  echo "clap" >.clap/other.clap
  printf '#!/bin/sh\necho mine\n' >.local/bin/mine
  chmod 700 .local/bin/mine .vst
  ln -s ../.vst/other.so .local/bin/link-to-other
}

failed=0
for home_kind in empty_home lived_in_home; do
  home=$work/$home_kind
  mkdir -p "$home"
  (cd "$home" && "$home_kind")
  before=$(snapshot "$home")
  # Installing twice replaces the first copy, so one uninstall still clears everything.
  for _ in 1 2; do
    HOME=$home "$script" install "$build" >"$work/$home_kind.install.log"
  done
  for path in .vst/ZEM1_03.so .vst3/ZEM.vst3/Contents/x86_64-linux/ZEM.so .lv2/ZEM.lv2/manifest.ttl \
    .clap/ZEM.clap .local/bin/zem .local/bin/zem-jack; do
    [ -f "$home/$path" ] || { echo "FAIL ($home_kind): install put nothing at ~/$path"; failed=1; }
  done
  grep -q "ZEM.vst3 -> $home/.vst3/ZEM.vst3" "$work/$home_kind.install.log" ||
    { echo "FAIL ($home_kind): install did not say where ZEM.vst3 went"; failed=1; }
  HOME=$home "$home/.local/bin/zem" --version >/dev/null ||
    { echo "FAIL ($home_kind): the installed zem does not run"; failed=1; }
  HOME=$home "$script" uninstall >"$work/$home_kind.uninstall.log"
  after=$(snapshot "$home")
  if [ "$before" != "$after" ]; then
    echo "FAIL ($home_kind): the home folder changed:"
    diff <(echo "$before") <(echo "$after") || true
    failed=1
  fi
  # With nothing installed, uninstall says so and changes nothing.
  HOME=$home "$script" uninstall | grep -q "nothing to remove" ||
    { echo "FAIL ($home_kind): a second uninstall did not say there was nothing"; failed=1; }
done
[ $failed -eq 0 ] && echo "PASS: install and uninstall leave both homes as they were"
exit $failed
