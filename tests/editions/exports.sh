#!/usr/bin/env bash
# Checks that a binary exports exactly the named symbols, and nothing else a host could
# clash with.   exports.sh BINARY SYMBOL...
set -euo pipefail
binary=$1
shift
expected=$(printf '%s\n' "$@" | sort)
exported=$(readelf --dyn-syms -W "$binary" |
  awk '$7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK") { sub(/@.*/, "", $8); print $8 }' | sort -u)
if [ "$exported" != "$expected" ]; then
  echo "$binary exports:"
  echo "$exported"
  echo "expected exactly:"
  echo "$expected"
  exit 1
fi
echo "$binary exports exactly: $(echo "$exported" | tr '\n' ' ')"
