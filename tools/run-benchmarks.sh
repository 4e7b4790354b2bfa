#!/usr/bin/env bash
# run-benchmarks.sh BUILD... [NAME...]
# Runs every benchmark program of the build trees under Wine (names ending in _bench), or those
# named, and ends with the run's report (tools/bench-report.sh): per build the table of results,
# BUILD/bench/results.json and the plots; with more than one build, a table of all of them side
# by side. Builds take turns program by program, so that each program of each build runs under
# the same conditions. Each program's whole output is kept in BUILD/bench/NAME.out; the screen
# shows it without its RESULT and POINT lines, which the report gathers.
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)
builds=() names=()
for a in "$@"; do
  if [ -x "$a/wine-run" ]; then builds+=("$(cd "$a" && pwd)"); else names+=("$a"); fi
done
[ ${#builds[@]} -gt 0 ] || { echo "run-benchmarks: no build folder given" >&2; exit 2; }
# A build's name in the report: its compiler.
label() {
  case "$(sed -n 's/^set(CMAKE_C_COMPILER_ID "\(.*\)")$/\1/p' "$1"/CMakeFiles/*/CMakeCCompiler.cmake 2>/dev/null | head -n 1)" in
    GNU) echo gcc ;;
    Clang) echo clang ;;
    *) basename "$1" ;;
  esac
}
for build in "${builds[@]}"; do
  mkdir -p "$build/bench"
  rm -f "$build/bench"/*.out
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
  for build in "${builds[@]}"; do
    [ -f "$build/bin/$name.exe" ] || continue
    tag=$name
    [ ${#builds[@]} -eq 1 ] || tag="$name ($(label "$build"))"
    echo "== $tag"
    rc=0
    (cd "$build/bin" && "$build/wine-run" "$name.exe") >"$build/bench/$name.out" || rc=$?
    tr -d '\r' <"$build/bench/$name.out" | grep -Ev $'^(RESULT|POINT)\t' || true
    [ "$rc" -eq 0 ] || { echo "$tag failed: exit code $rc"; failed+=("$tag"); }
    echo
  done
done
status=0
runs=()
for build in "${builds[@]}"; do
  [ ${#builds[@]} -eq 1 ] || echo "==== $(label "$build") build ($build)"
  "$tools/bench-report.sh" "$build/bench" || status=1
  runs+=("$(label "$build")=$build/bench")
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
