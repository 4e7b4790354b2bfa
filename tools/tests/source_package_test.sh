#!/usr/bin/env bash
# The source package and the commit record of a build:
#   source_package_test.sh SOURCE_DIR BUILD_DIR PDB_SOURCE_ROOT|-
# - BUILD/DemoSystem-<version>-source.zip holds, under one folder, the tracked files of the
#   sources (every file but .git's and build folders' outside a git checkout) and COMMIT, in
#   name order, each with the sources' bytes, all with one fixed time;
# - COMMIT is the build's record, and in a git checkout the commit HEAD is;
# - with a PDB_SOURCE_ROOT (clang builds): the folder is the root's name, and every source file
#   a shipped PDB names under the root (the others are the toolchain's) is in the package with the checksum the PDB holds for it, so that a
#   debugger that finds it takes it.
set -euo pipefail
src=$1 build=$2 root=$3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

shopt -s nullglob
zips=("$build"/*-source.zip)
[ ${#zips[@]} -eq 1 ] || { echo "FAIL: not one source package in $build: ${zips[*]}" >&2; exit 1; }
zip=${zips[0]}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The names in the archive's order, "<time> <name>".
listing=$(TZ=UTC cmake -E tar tvf "$zip" | awk '{ print $6 "-" $7 "-" $8, $9 }')
folder=$(head -n 1 <<<"$listing" | awk '{ print $2 }')
folder=${folder%%/*}
[ "$root" = - ] || [ "$folder" = "$(basename "$root")" ] || fail "the package's folder is '$folder', the PDBs' root $root"
names=$(awk '{ print $2 }' <<<"$listing")
[ "$(awk '{ print $1 }' <<<"$listing" | sort -u)" = "1-Jan-1980" ] || fail "times other than one fixed one: $(awk '{ print $1 }' <<<"$listing" | sort -u | tr '\n' ' ')"
[ "$names" = "$(LC_ALL=C sort <<<"$names")" ] || fail "the entries are not in name order"
! grep -qv "^$folder/" <<<"$names" || fail "entries outside $folder/: $(grep -v "^$folder/" <<<"$names" | head -n 3)"

if [ "$(git -C "$src" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$src" && pwd -P)" ]; then
  want=$( (git -C "$src" -c core.quotepath=off ls-files | while IFS= read -r f; do
             [ -f "$src/$f" ] && [ ! -L "$src/$f" ] && echo "$f"; done; echo COMMIT) | LC_ALL=C sort -u)
  record=$(git -C "$src" rev-parse HEAD)
  git -C "$src" diff --quiet HEAD -- || record+=" with changes not committed"
  [ "$(cat "$build/COMMIT")" = "$record" ] || fail "the commit record says '$(cat "$build/COMMIT")', git '$record'"
else
  want=$( (cd "$src" && find . \( -name .git -o -exec test -e {}/CMakeCache.txt \; \) -prune -o -type f -print |
           sed 's|^\./||'; echo COMMIT) | LC_ALL=C sort -u)
fi
diff <(sed "s|^$folder/||" <<<"$names") <(echo "$want") >"$scratch/names.diff" ||
  { head -n 20 "$scratch/names.diff" >&2; fail "the package holds other files than the sources"; }

# Each file as the sources have it, and COMMIT as the build recorded it.
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
while IFS= read -r f; do
  [ "$f" = COMMIT ] && continue
  cmp -s "$src/$f" "$scratch/unpacked/$folder/$f" || fail "$f differs from the sources"
done <<<"$want"
cmp -s "$build/COMMIT" "$scratch/unpacked/$folder/COMMIT" || fail "the package's COMMIT is not the build's record"

if [ "$root" != - ]; then
  win_root=${root//\//\\}
  checked=0
  for pdb in "$build"/ship/*.pdb; do
    while IFS= read -r line; do
      path=${line% *} md5=${line##* }
      file=${path#"$win_root\\"}
      file=${file//\\//}
      [ -f "$scratch/unpacked/$folder/$file" ] || { fail "$(basename "$pdb") names $path, not in the package"; continue; }
      have=$(md5sum <"$scratch/unpacked/$folder/$file" | awk '{ print toupper($1) }')
      [ "$have" = "$md5" ] || fail "$(basename "$pdb"): $file has checksum $md5 there, $have in the package"
      checked=$((checked + 1))
    done < <(llvm-pdbutil dump -l "$pdb" | sed -n 's/^\([^ ].*\) (MD5: \([0-9A-F]*\))$/\1 \2/p' |
             grep -F "$win_root\\" | sort -u)
  done
  [ "$checked" -gt 0 ] || fail "no source file read from the PDBs"
fi

if [ "$failures" -gt 0 ]; then
  echo "source package: $failures failures" >&2
  exit 1
fi
echo "source package $(basename "$zip"): $(wc -l <<<"$names") files under $folder/, commit '$(cat "$build/COMMIT")'"
