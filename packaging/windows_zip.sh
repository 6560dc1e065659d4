#!/usr/bin/env bash
# Packs a Windows build's plug-ins into one zip, with a text that says where each goes.
#   windows_zip.sh WINDOWS_BUILD OUTDIR     writes OUTDIR/zem_VERSION_windows_x64.zip
set -euo pipefail
build=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "windows_zip: no version in $build/CMakeCache.txt" >&2; exit 1; }
for part in ZEM1_03.dll bin/ZEM.vst3 bin/ZEM.clap bin/ZEM.lv2; do
  [ -e "$build/$part" ] || { echo "windows_zip: $build/$part is missing" >&2; exit 1; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
name=zem_${version}_windows_x64
zip=$out/$name.zip
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
# The library, and every edition's plug-ins the build made.
cp -R "$build/ZEM1_03.dll" "$build"/bin/*.vst3 "$build"/bin/*.clap "$build"/bin/*.lv2 "$stage/$name/"
# Windows readers expect CRLF line ends in a text file.
sed "s/@VERSION@/$version/; s/\$/\r/" "$here/windows-install.txt" >"$stage/$name/INSTALL.txt"
rm -f "$zip"
(cd "$stage" && TZ=UTC find "$name" -exec touch -d @0 {} + && zip -qrX "$zip" "$name")
echo "windows_zip: $zip"
unzip -l "$zip" | sed -n '4,$p' | head -n -2 | awk '{print "  " $4}'
