#!/usr/bin/env bash
# Two clean builds of what is shipped, from two copies of the sources in folders of different
# names and depths, must install byte-identical trees: DLLs, programs, their PDBs and debug
# files, import libraries, headers and the package, and the same source package. The first is built in its source folder
# (the preset's build folder), the second in a build folder outside its sources, under
# OUTSIDE (default /var/tmp: a top folder other than the work folder's, so that the two share
# no folder but the root). Neither tree may name a folder it was built from or in, and each
# shipped file's CodeView entry names its own PDB (by GUID and age).
#   tools/check-reproducible.sh [WORK_DIR]      (default: a new folder under /tmp, removed after)
# The release is the clang build (preset clang); PRESET=mingw checks the GCC build instead.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${PRESET:-clang}
case "$preset" in
  mingw) folder=build ;;
  *) folder=build-$preset ;;
esac
work=${1:-$(mktemp -d /tmp/reproducible.XXXXXX)}
outside=$(mktemp -d "${OUTSIDE:-/var/tmp}/reproducible-build.XXXXXX")
if [ -n "${1:-}" ]; then trap 'rm -rf "$outside"' EXIT; else trap 'rm -rf "$work" "$outside"' EXIT; fi

sides=(one/src another/deeper/source)
binaries=()
for side in "${sides[@]}"; do
  src=$work/$side
  rm -rf "$src"
  mkdir -p "$src"
  # The working tree as it stands (committed or not), without any build folder.
  git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$src"
  # The first in its own folder, the second outside.
  binary=$src/$folder
  [ "$side" = "${sides[0]}" ] || binary=$outside/build
  binaries+=("$binary")
  start=$SECONDS
  (cd "$src" && cmake --preset "$preset" -B "$binary" >/dev/null &&
   cmake --build "$binary" --target shipped >/dev/null &&
   cmake --install "$binary" --prefix "$src.installed" >/dev/null) ||
    { echo "reproducible: FAIL: the build of $side in $binary failed" >&2; exit 1; }
  echo "reproducible: built ($preset) and installed $side in $((SECONDS - start)) s (build folder ${binary})"
done

a=$work/${sides[0]}.installed b=$work/${sides[1]}.installed
if ! diff -r "$a" "$b"; then
  echo "reproducible: FAIL: the two trees differ" >&2
  exit 1
fi
# The source packages too.
zips=("${binaries[0]}"/*-source.zip "${binaries[1]}"/*-source.zip)
if [ ${#zips[@]} -ne 2 ] || ! cmp "${zips[0]}" "${zips[1]}"; then
  echo "reproducible: FAIL: the source packages differ (or are missing): ${zips[*]}" >&2
  exit 1
fi
for tree in "$a" "$b"; do
  for folder_named in "$work" "$outside"; do
    if leaks=$(grep -rlF "$folder_named" "$tree"); then
      echo "reproducible: FAIL: files name the folder they were built from or in ($folder_named): $leaks" >&2
      exit 1
    fi
  done
done
# Each image names its own PDB: the GUID and age of its CodeView entry are the PDB's.
pdbs=0
for image in "$a"/bin/*.dll "$a"/bin/*.exe; do
  pdb=${image%.*}.pdb
  [ -f "$pdb" ] || continue
  pdbs=$((pdbs + 1))
  entry=$(llvm-readobj --coff-debug-directory "$image" | awk '
    /PDBGUID:/ { gsub(/[()]/, ""); for (i = 2; i <= NF; ++i) b[i - 1] = $i
                 guid = b[4] b[3] b[2] b[1] "-" b[6] b[5] "-" b[8] b[7] "-" b[9] b[10] "-" b[11] b[12] b[13] b[14] b[15] b[16] }
    /PDBAge:/ { age = $2 }
    /PDBFileName:/ { name = $2 }
    END { print guid, age, name }')
  own=$(llvm-pdbutil dump -summary "$pdb" | awk '/GUID:/ { gsub(/[{}]/, "", $2); guid = $2 } / Age:/ { age = $2 } END { print guid, age }')
  if [ "$entry" != "$own $(basename "$pdb")" ]; then
    echo "reproducible: FAIL: $(basename "$image") names '$entry', its PDB is '$own'" >&2
    exit 1
  fi
done
echo "reproducible: $(find "$a" -type f | wc -l) files identical from two folders, built inside and outside the sources ($pdbs PDBs, each named by its image), and the same source package"
