#!/usr/bin/env bash
# Runs every benchmark program of the build tree under Wine (names ending in _bench).
set -euo pipefail
build=$1
shift
cd "$build/bin"
for b in *_bench.exe; do
  [ -f "$b" ] || continue
  if [ $# -gt 0 ] && [[ " $* " != *" ${b%.exe} "* ]]; then continue; fi
  echo "== ${b%.exe}"
  "$build/wine-run" "$b"
  echo
done
