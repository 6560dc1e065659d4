#!/usr/bin/env bash
# Copies a build's plug-ins and programs where hosts and shells look for them, and takes them
# away again, through a manifest of exactly what was put there.
#   install.sh install BUILD            for this user: ~/.vst ~/.vst3 ~/.lv2 ~/.clap ~/.local/bin
#   install.sh install BUILD --system   for everyone, under /usr/local (needs root)
#   install.sh uninstall [--system]     removes what the manifest lists, and nothing else
# The manifest lists every file copied and every folder made, one path a line; uninstall
# removes the files, then the folders it made, each only while it is empty.
set -euo pipefail

usage() {
  sed -n '4,6p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

action=${1:-}
[ "$action" = install ] || [ "$action" = uninstall ] || usage
shift
build=
if [ "$action" = install ]; then
  build=${1:-}
  [ -n "$build" ] || usage
  shift
fi
system=false
case "${1:-}" in
  --system) system=true ;;
  "") ;;
  *) usage ;;
esac

# Each installed part: the folder under the staged prefix, and where it goes.
if $system; then
  root=/usr/local
  destinations=(lib/vst:"$root/lib/vst" lib/vst3:"$root/lib/vst3" lib/lv2:"$root/lib/lv2"
    lib/clap:"$root/lib/clap" bin:"$root/bin" share/doc/zem:"$root/share/doc/zem"
    share/man/man1:"$root/share/man/man1")
  manifest=$root/share/zem/install-manifest.txt
  if [ "$(id -u)" -ne 0 ]; then
    echo "$action: --system changes $root and needs root: run it as root" >&2
    echo "    (for example: su -c './run $action --system'), or leave out --system for" >&2
    echo "    your own install, in your home" >&2
    exit 1
  fi
else
  : "${HOME:?install: HOME is not set}"
  destinations=(lib/vst:"$HOME/.vst" lib/vst3:"$HOME/.vst3" lib/lv2:"$HOME/.lv2"
    lib/clap:"$HOME/.clap" bin:"$HOME/.local/bin" share/doc/zem:"$HOME/.local/share/doc/zem"
    share/man/man1:"$HOME/.local/share/man/man1")
  manifest=$HOME/.local/share/zem/install-manifest.txt
fi

# Makes FOLDER and the folders above it that are missing, listing each one made.
make_folder() {
  local folder=$1 missing=() parent
  parent=$folder
  while [ ! -d "$parent" ]; do
    missing=("$parent" "${missing[@]}")
    parent=$(dirname "$parent")
  done
  for parent in "${missing[@]}"; do
    mkdir -- "$parent"
    echo "folder $parent" >>"$new_manifest"
  done
}

uninstall() {
  [ -f "$manifest" ] || { echo "uninstall: nothing to remove ($manifest does not exist)"; return 0; }
  local kind path files=0 folders
  while IFS=' ' read -r kind path; do
    if [ "$kind" = file ] && { [ -f "$path" ] || [ -L "$path" ]; }; then
      rm -f -- "$path"
      echo "uninstall: removed $path"
      files=$((files + 1))
    fi
  done <"$manifest"
  # The folders install made, deepest first, each only while nothing else is in it.
  folders=$(sed -n 's/^folder //p' "$manifest" | sort -r)
  rm -f -- "$manifest"
  while IFS= read -r path; do
    if [ -n "$path" ]; then rmdir -- "$path" 2>/dev/null || true; fi
  done <<<"$folders"
  echo "uninstall: removed the $files files that install had put there"
}

install() {
  [ -f "$build/CMakeCache.txt" ] || { echo "install: $build is not a build folder" >&2; exit 1; }
  stage=$(mktemp -d)
  trap 'rm -rf "$stage" "${new_manifest:-}"' EXIT
  cmake --install "$build" --prefix "$stage" >/dev/null
  # A second install replaces the first: what the first put there goes first.
  if [ -f "$manifest" ]; then
    uninstall >/dev/null
  fi
  new_manifest=$(mktemp)
  local entry from to item name
  for entry in "${destinations[@]}"; do
    from=$stage/${entry%%:*}
    to=${entry#*:}
    [ -d "$from" ] || continue
    make_folder "$to"
    for item in "$from"/*; do
      [ -e "$item" ] || continue
      name=$(basename "$item")
      # A bundle's folders are install's own only where it makes them.
      (cd "$from" && find "$name" -type d) | while IFS= read -r folder; do
        [ -d "$to/$folder" ] || echo "folder $to/$folder" >>"$new_manifest"
      done
      cp -R -- "$item" "$to/"
      (cd "$from" && find "$name" \( -type f -o -type l \)) | while IFS= read -r file; do
        echo "file $to/$file" >>"$new_manifest"
      done
      echo "install: $name -> $to/$name"
    done
  done
  make_folder "$(dirname "$manifest")"
  chmod 644 "$new_manifest"
  mv -- "$new_manifest" "$manifest"
  local again="./run uninstall"
  $system && again+=" --system"
  echo "install: what was installed is listed in $manifest; '$again' removes it"
  if ! $system; then
    case ":$PATH:" in
      *":$HOME/.local/bin:"*) ;;
      *) echo "install: $HOME/.local/bin is not on your PATH; add it to run zem and zem-jack by name" ;;
    esac
  fi
}

"$action"
