#!/usr/bin/env bash
# run-benchmarks.sh BUILD... [NAME...]
# Runs every benchmark program of the build trees under Wine (names ending in _bench), or those
# named, and ends with the run's report (tools/bench-report.sh): per build the table of results,
# BUILD/bench/results.json and the plots; with more than one build, a table of all of them side
# by side. Builds take turns program by program, so that each program of each build runs under
# the same conditions. Each program's whole output is kept in BUILD/bench/NAME.out; the screen
# shows it without its RESULT and POINT lines, which the report gathers.
# The builds run on Wine 8; "--wine10 BUILD" adds a run of BUILD on Wine 10, kept in
# BUILD/bench-wine10.
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)
builds=() runtimes=() names=()
while [ $# -gt 0 ]; do
  if [ "$1" = --wine10 ] && [ $# -ge 2 ]; then builds+=("$(cd "$2" && pwd)"); runtimes+=(10); shift 2; continue; fi
  if [ -x "$1/wine-run" ]; then builds+=("$(cd "$1" && pwd)"); runtimes+=(8); else names+=("$1"); fi
  shift
done
[ ${#builds[@]} -gt 0 ] || { echo "run-benchmarks: no build folder given" >&2; exit 2; }
# A run's name in the report: its build's compiler, and its runtime when that is Wine 10.
label() {
  local name
  case "$(sed -n 's/^set(CMAKE_C_COMPILER_ID "\(.*\)")$/\1/p' "$1"/CMakeFiles/*/CMakeCCompiler.cmake 2>/dev/null | head -n 1)" in
    GNU) name=gcc ;;
    Clang) name=clang ;;
    *) name=$(basename "$1") ;;
  esac
  [ "$2" = 10 ] && name+=-wine10
  echo "$name"
}
# outdir BUILD RUNTIME: where a run keeps its outputs.
outdir() { if [ "$2" = 10 ]; then echo "$1/bench-wine10"; else echo "$1/bench"; fi; }
for i in "${!builds[@]}"; do
  out=$(outdir "${builds[i]}" "${runtimes[i]}")
  mkdir -p "$out"
  rm -f "$out"/*.out
done
known=$(cd "${builds[0]}/bin" && ls *_bench.exe 2>/dev/null | sed 's/\.exe$//')
for name in ${names[@]+"${names[@]}"}; do
  if ! grep -qx -- "$name" <<<"$known"; then
    echo "dev bench: no benchmark named '$name'; the benchmarks are:" $known >&2
    exit 2
  fi
done
failed=()
for name in $known; do
  if [ ${#names[@]} -gt 0 ] && [[ " ${names[*]} " != *" $name "* ]]; then continue; fi
  for i in "${!builds[@]}"; do
    build=${builds[i]} runtime=${runtimes[i]} out=$(outdir "${builds[i]}" "${runtimes[i]}")
    [ -f "$build/bin/$name.exe" ] || continue
    tag=$name
    [ ${#builds[@]} -eq 1 ] || tag="$name ($(label "$build" "$runtime"))"
    echo "== $tag"
    rc=0
    (cd "$build/bin" && SYSTEM_WINE=$runtime "$build/wine-run" "$name.exe") >"$out/$name.out" || rc=$?
    tr -d '\r' <"$out/$name.out" | grep -Ev $'^(RESULT|POINT)\t' || true
    [ "$rc" -eq 0 ] || { echo "$tag failed: exit code $rc"; failed+=("$tag"); }
    echo
  done
done
status=0
runs=()
for i in "${!builds[@]}"; do
  build=${builds[i]} out=$(outdir "${builds[i]}" "${runtimes[i]}")
  [ ${#builds[@]} -eq 1 ] || echo "==== $(label "$build" "${runtimes[i]}") build ($build, Wine ${runtimes[i]})"
  "$tools/bench-report.sh" "$out" || status=1
  runs+=("$(label "$build" "${runtimes[i]}")=$out")
done
if [ ${#builds[@]} -gt 1 ]; then
  echo
  "$tools/bench-report.sh" --side-by-side "${runs[@]}" || status=1
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]} (their results above are incomplete)"
  status=1
fi
exit $status
