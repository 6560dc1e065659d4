#!/usr/bin/env bash
# The Windows zip holds the four plug-ins exactly as the Windows build made them, and a text
# that names each and where it goes, with Windows line ends.
#   windows_zip_test.sh ZIP_SCRIPT WINDOWS_BUILD WORKDIR
set -euo pipefail
script=$1
build=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
"$script" "$build" "$work" >"$work/zip.log"
zips=("$work"/zem_*_windows_x64.zip)
[ -f "${zips[0]}" ] || { echo "FAIL: no zip in $work"; cat "$work/zip.log"; exit 1; }
unzip -q "${zips[0]}" -d "$work/unpacked"
top=$(basename "${zips[0]}" .zip)
failed=0
for part in ZEM1_03.dll ZEM.vst3/Contents/x86_64-win/ZEM.vst3 ZEM.clap ZEM.lv2/ZEM_dsp.dll \
  ZEM.lv2/manifest.ttl ZEM.lv2/ZEM_dsp.ttl; do
  built=$build/$part
  [ "$part" = ZEM1_03.dll ] || built=$build/bin/$part
  cmp -s "$built" "$work/unpacked/$top/$part" ||
    { echo "FAIL: $part in the zip is not the build's"; failed=1; }
done
text=$work/unpacked/$top/INSTALL.txt
for says in ZEM1_03.dll ZEM.vst3 ZEM.clap ZEM.lv2 'Common Files\VST3' 'Common Files\CLAP' 'Common Files\LV2' \
  '%APPDATA%\LV2'; do
  grep -qF "$says" "$text" || { echo "FAIL: INSTALL.txt does not say $says"; failed=1; }
done
# Every line ends in CR LF.
[ "$(grep -c $'\r$' "$text")" -eq "$(wc -l <"$text")" ] || { echo "FAIL: INSTALL.txt has Unix line ends"; failed=1; }
[ $failed -eq 0 ] && echo "PASS: ${zips[0]##*/} holds the four Windows plug-ins and where each goes"
exit $failed
