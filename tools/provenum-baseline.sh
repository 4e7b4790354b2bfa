#!/usr/bin/env bash
# Prepares the folder that `provenum_bench --baseline` compares this build with: this build's
# programs and DLLs, beside the tdh stand-in as it was before it kept lists and read a provider
# in four registry calls (the parent of revision 14758c7). That stand-in is built from the
# revision's sources, taken from git, with this build's compiler and flags.
#   tools/provenum-baseline.sh BUILD_DIR
# Prints the folder; fails (exit 1) when the revision is not in this clone's history.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
rev=14758c7^
commit=$(git -C "$root" rev-parse --verify --quiet "$rev^{commit}") || {
  echo "provenum-baseline: revision $rev is not in this clone's history" >&2
  exit 1
}
out=$build/bench/baseline-tdh
if [ "$(cat "$out/tdh.dll.from" 2>/dev/null)" != "$commit" ]; then
  rm -rf "$out"
  mkdir -p "$out/src"
  git -C "$root" archive "$commit" platform/tdh | tar -x -C "$out/src"
  src=$out/src/platform/tdh
  i686-w64-mingw32-g++-posix -DWIN32_LEAN_AND_MEAN -D_WIN32_WINNT=0x0601 -D__USE_MINGW_ANSI_STDIO=0 -O3 -DNDEBUG \
    -std=gnu++17 -I"$src" -shared -static -o "$out/tdh.dll" "$src/tdh.def" "$src"/state.cpp \
    "$src"/provider_list.cpp "$src"/enumerate.cpp -lole32 -ladvapi32
  rm -rf "$out/src"
  echo "$commit" >"$out/tdh.dll.from"
fi
# The program and the DLLs it loads, as this build made them.
for f in "$build"/bin/*.dll "$build"/bin/Provenum.exe; do
  case $(basename "$f") in tdh.dll | fake_*) ;; *) cp "$f" "$out/" ;; esac
done
echo "$out"
