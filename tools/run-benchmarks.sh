#!/usr/bin/env bash
# Runs every benchmark program of the build tree under Wine (names ending in _bench), or those
# named, and ends with the run's one report (tools/bench-report.sh): the table of results,
# build/bench/results.json and the plots. Each program's whole output is kept in
# build/bench/NAME.out; the screen shows it without its RESULT and POINT lines, which the
# report gathers. provenum_bench runs against the earlier tdh stand-in that
# tools/provenum-baseline.sh builds from git, when this clone has it.
set -euo pipefail
build=$1
shift
tools=$(cd "$(dirname "$0")" && pwd)
out=$build/bench
mkdir -p "$out"
rm -f "$out"/*.out
failed=()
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
  name=${b%.exe}
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  echo "== $name"
  args=()
  if [ "$name" = provenum_bench ]; then
    # The earlier stand-in to compare with; without it the goal is not judged.
    if baseline=$("$tools/provenum-baseline.sh" "$build"); then
      args=(--baseline "Z:${baseline//\//\\}")
    fi
  fi
  rc=0
  "$build/wine-run" "$b" "${args[@]}" >"$out/$name.out" || rc=$?
  tr -d '\r' <"$out/$name.out" | grep -Ev $'^(RESULT|POINT)\t' || true
  [ "$rc" -eq 0 ] || { echo "$name failed: exit code $rc"; failed+=("$name"); }
  echo
done
status=0
"$tools/bench-report.sh" "$out" || status=1
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]} (their results above are incomplete)"
  status=1
fi
exit $status
