#!/usr/bin/env bash
# Runs inside the fresh root made by fresh_root_test.sh.   in_root.sh DEB
set -uo pipefail
deb=$1
here=$(dirname "$0")
failed=0
fail() { echo "FAIL: $*"; failed=1; }

apt-get update -qq || { echo "FAIL: apt-get update"; exit 1; }
apt-get install -y -qq --no-install-recommends "$deb" || { echo "FAIL: apt-get install $deb"; exit 1; }
echo "PASS: apt-get installs the package with what it needs"
mapfile -t owned < <(dpkg -L zem)

# zem, from PATH, opens the installed library.
version=$(zem --version) || fail "zem --version"
echo "$version"
# One version everywhere: the package's is the program's.
[ "$version" = "zem $(dpkg-query -W -f='${Version}' zem)" ] ||
  fail "the package's version is not the one zem --version says"
first=$(zem info | head -n 1) || fail "zem info"
[ "$first" = "plug-in        /usr/lib/vst/ZEM1_03.so" ] || fail "zem info opened: $first"
[ $failed -eq 0 ] && echo "PASS: zem info runs on /usr/lib/vst/ZEM1_03.so"

apt-get install -y -qq --no-install-recommends ardour >/dev/null || { echo "FAIL: apt-get install ardour"; exit 1; }
# Ardour lists VST and VST3 plug-ins from its scan cache, which its plug-in scan fills by
# running these scanners on each file it finds in its folders: do what the scan does, on
# every file of those folders, with no path given.
export HOME=/root
for folder in /usr/lib/vst /usr/local/lib/vst; do
  for file in "$folder"/*.so; do
    [ -f "$file" ] && LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -f "$file" >/dev/null 2>&1
  done
done
for bundle in /usr/lib/vst3/*.vst3 /usr/local/lib/vst3/*.vst3; do
  [ -d "$bundle" ] && LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$bundle" >/dev/null 2>&1
done
unset LV2_PATH VST3_PATH LXVST_PATH VST_PATH
played=0
for _ in 1 2; do  # the dummy engine can run late under load and meter nothing
  rm -rf /srv/zem/session
  output=$(ZEM_ARDOUR_SESSION=/srv/zem/session timeout 180 ardour7-lua "$here/ardour_installed.lua" 2>&1)
  echo "$output" | grep -E '^(VST|VST3|LV2|FAIL|SILENT|RESULT)'
  if echo "$output" | grep -q '^RESULT: PASS'; then played=1; break; fi
  echo "$output" | grep -q '^SILENT' || break
done
if [ $played -eq 1 ]; then
  echo "PASS: Ardour finds and plays the VST, VST3 and LV2 ZEM"
else
  fail "Ardour and the installed package; the end of what Ardour said:"
  echo "$output" | tail -n 25
fi

apt-get remove -y -qq zem >/dev/null || fail "apt-get remove zem"
left=0
for path in "${owned[@]}"; do
  [ "$path" = /. ] && continue
  if [ -e "$path" ] && ! { [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1; }; then
    echo "left behind: $path"
    left=1
  fi
done
[ $left -eq 0 ] && echo "PASS: apt-get remove zem leaves nothing of it" || fail "apt-get remove left files"
exit $failed
