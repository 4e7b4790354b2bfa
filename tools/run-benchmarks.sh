#!/usr/bin/env bash
# Runs every benchmark program of the build tree under Wine (names ending in _bench).
set -euo pipefail
build=$1
shift
cd "$build/bin"
known=$(ls *_bench.exe 2>/dev/null | sed 's/\.exe$//')
for name in "$@"; do
  if ! grep -qx -- "$name" <<<"$known"; then
    echo "dev bench: no benchmark named '$name'; the benchmarks are:" $known >&2
    exit 2
  fi
done
for b in *_bench.exe; do
  [ -f "$b" ] || continue
  if [ $# -gt 0 ] && [[ " $* " != *" ${b%.exe} "* ]]; then continue; fi
  echo "== ${b%.exe}"
  "$build/wine-run" "$b"
  echo
done
