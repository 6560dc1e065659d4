#!/usr/bin/env bash
# Builds the Debian package of a release build and checks it with lintian.
#   make_deb.sh BUILD OUTDIR     writes OUTDIR/zem_VERSION_amd64.deb and OUTDIR/deb-path
# The package installs the plug-ins under /usr/lib/{vst,vst3,lv2,clap}, where hosts look
# without being told, and zem and zem-jack under /usr/bin. Its dependencies are the shared
# libraries its binaries need, as dpkg-shlibdeps finds them.
set -euo pipefail
build=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "make_deb: no version in $build/CMakeCache.txt" >&2; exit 1; }
architecture=$(dpkg --print-architecture)
deb=$out/zem_${version}_${architecture}.deb

mkdir -p "$out"
out=$(cd "$out" && pwd)
deb=$out/zem_${version}_${architecture}.deb
stage=$out/root
rm -rf "$stage" "$out/shlibdeps"
DESTDIR=$stage cmake --install "$build" --prefix /usr --strip >/dev/null

doc=$stage/usr/share/doc/zem
install -m 644 "$here/copyright" "$doc/copyright"
# Debian's changelog of the package, from the project's own.
{
  echo "zem ($version) unstable; urgency=medium"
  echo
  echo "  * Release $version; the changes are in /usr/share/doc/zem/CHANGELOG.md.gz."
  echo
  echo " -- $(sed -n 's/^Maintainer: //p' "$here/control.in")  $(date -R -d "@$(git -C "$here" log -1 --format=%ct 2>/dev/null || date +%s)")"
} >"$doc/changelog"
gzip -9n "$doc/changelog" "$doc/CHANGELOG.md" "$stage/usr/share/man/man1/"*.1
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "$stage/usr/bin/"*
# cmake --install --strip strips the targets it installs; the JACK program is copied as a file.
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage/usr/bin/"*

# dpkg-shlibdeps reads the package's name from a debian/control beside where it runs.
mkdir -p "$out/shlibdeps/debian"
printf 'Source: zem\n\nPackage: zem\nArchitecture: any\n' >"$out/shlibdeps/debian/control"
mapfile -t binaries < <(find "$stage" -type f \( -name '*.so' -o -name '*.clap' -o -path '*/usr/bin/*' \))
depends=$(cd "$out/shlibdeps" && dpkg-shlibdeps -O "${binaries[@]/#/}" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "make_deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
rm -rf "$out/shlibdeps"

mkdir -p "$stage/DEBIAN"
installed_kib=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCHITECTURE@/$architecture/" -e "s/@DEPENDS@/$depends/" \
  -e "s/@INSTALLED_SIZE@/$installed_kib/" "$here/control.in" >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -exec md5sum {} + | sort -k 2) >"$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

dpkg-deb --root-owner-group --build "$stage" "$deb" >/dev/null
rm -rf "$stage"
echo "$deb" >"$out/deb-path"
echo "make_deb: $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends

# lintian's errors fail the package; its warnings are shown.
if command -v lintian >/dev/null; then
  lintian --fail-on error --suppress-tags "$(paste -sd, "$here/lintian-accepted")" "$deb"
  echo "make_deb: lintian finds no error"
fi
