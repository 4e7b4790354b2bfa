#!/usr/bin/env bash
# Two clean builds of what is shipped, from two copies of the sources in folders of different
# names and depths, must install byte-identical trees: DLLs, programs, import libraries, debug
# files, headers and the package. Neither tree may name the folder it was built in.
#   tools/check-reproducible.sh [WORK_DIR]      (default: a new folder under /tmp, removed after)
set -euo pipefail
cd "$(dirname "$0")/.."
work=${1:-$(mktemp -d /tmp/reproducible.XXXXXX)}
[ -n "${1:-}" ] || trap 'rm -rf "$work"' EXIT

sides=(one/src another/deeper/source)
for side in "${sides[@]}"; do
  src=$work/$side
  rm -rf "$src"
  mkdir -p "$src"
  # The working tree as it stands (committed or not), without any build folder.
  git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$src"
  start=$SECONDS
  (cd "$src" && cmake --preset mingw >/dev/null && cmake --build --preset mingw --target shipped >/dev/null &&
   cmake --install build --prefix "$src.installed" >/dev/null)
  echo "reproducible: built and installed $side in $((SECONDS - start)) s"
done

a=$work/${sides[0]}.installed b=$work/${sides[1]}.installed
if ! diff -r "$a" "$b"; then
  echo "reproducible: FAIL: the two trees differ" >&2
  exit 1
fi
for tree in "$a" "$b"; do
  if leaks=$(grep -rlF "$work" "$tree"); then
    echo "reproducible: FAIL: files name the folder they were built in: $leaks" >&2
    exit 1
  fi
done
echo "reproducible: $(find "$a" -type f | wc -l) files identical from two folders"
