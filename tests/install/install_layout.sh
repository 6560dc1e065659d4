#!/usr/bin/env bash
# cmake --install lays ZEM out as hosts and shells look for it, and the installed zem opens
# the installed plug-in.   install_layout.sh BUILD WORKDIR
set -euo pipefail
build=$1
prefix=$2/prefix
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
for path in lib/vst/ZEM1_03.so lib/vst3/ZEM.vst3/Contents/x86_64-linux/ZEM.so \
  lib/lv2/ZEM.lv2/manifest.ttl lib/lv2/ZEM.lv2/ZEM_dsp.ttl lib/lv2/ZEM.lv2/ZEM_dsp.so \
  lib/clap/ZEM.clap bin/zem bin/zem-jack share/doc/zem/README.md share/doc/zem/CHANGELOG.md; do
  [ -f "$prefix/$path" ] || { echo "FAIL: no $path under the prefix"; failed=1; }
done
# Every file of every bundle the build made, and every plug-in file, is installed.
for built in "$build"/bin/*.vst3 "$build"/bin/*.lv2 "$build"/bin/*.clap; do
  [ -e "$built" ] || continue
  format=${built##*.}
  (cd "$build/bin" && find "$(basename "$built")" -type f) | while IFS= read -r file; do
    [ -f "$prefix/lib/$format/$file" ] || echo "FAIL: lib/$format/$file is not installed"
  done
done | tee "$2/missing.txt"
[ -s "$2/missing.txt" ] && failed=1
for program in bin/zem bin/zem-jack; do
  [ -x "$prefix/$program" ] || { echo "FAIL: $program is not executable"; failed=1; }
done

# PREFIX/bin/zem takes PREFIX/lib/vst/ZEM1_03.so, not the build's.
first=$("$prefix/bin/zem" info | head -n 1)
[ "$first" = "plug-in        $prefix/lib/vst/ZEM1_03.so" ] ||
  { echo "FAIL: the installed zem opened another plug-in: $first"; failed=1; }
"$prefix/bin/zem" --version | grep -Eq '^zem [0-9]+\.[0-9]+\.[0-9]+$' ||
  { echo "FAIL: zem --version says '$("$prefix/bin/zem" --version)'"; failed=1; }
[ $failed -eq 0 ] && echo "PASS: the installed layout under $prefix"
exit $failed
