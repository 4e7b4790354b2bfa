#!/usr/bin/env bash
# What a debugger gets of each shipped file of a build (the rows of BUILD/shipped-files.txt):
#   debug_info_test.sh SOURCE_DIR BUILD_DIR PDB_SOURCE_ROOT|-
# - gdb: "<file>.debug" resolves the address of every export (and of a program's wmain) to a
#   line of a source file of the tree, named relative to it;
# - with a PDB_SOURCE_ROOT (clang builds): the file's CodeView entry names "<base>.pdb" with
#   that PDB's GUID and age; in the PDB every export's address is the start of a routine with
#   a line of a source file of the tree, named under PDB_SOURCE_ROOT; every module built from
#   the tree's sources carries symbols and lines;
# - the shipped file's code is that of the file as linked (the record's linked file).
set -euo pipefail
src=$1 build=$2 root=$3
prefix=i686-w64-mingw32-
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# "address name" of the export table (RVA in hex), unused ordinals left out.
exports_of() {
  llvm-readobj --coff-exports "$1" | awk '
    /^Export \{/ { name = ""; rva = "" }
    /^  Name: / { name = $2 }
    /^  RVA: / { rva = $2 }
    /^\}/ && rva != "0x0" && name != "" { print rva, name }'
}
# The section number and offset of an RVA: "1 1248" (offset in decimal, as llvm-pdbutil).
section_of() {
  local base number name size va
  base=$(("0x$("${prefix}objdump" -p "$1" | awk '$1 == "ImageBase" { print $2 }')"))
  while read -r number name size va _; do
    if [ $(($2)) -ge $((0x$va - base)) ] && [ $(($2)) -lt $((0x$va - base + 0x$size)) ]; then
      echo $((number + 1)) $(($2 - (0x$va - base)))
      return
    fi
  done < <("${prefix}objdump" -h "$1" | awk '$1 ~ /^[0-9]+$/ && NF >= 6')
}
# A source path as the tree names it: a file of SOURCE_DIR, or why not.
in_tree() {  # in_tree PATH PREFIX_TO_DROP
  local path=${1#"$2"}
  path=${path//\\//}
  path=${path#./}
  case "$path" in
    /*|*CMakeFiles*) return 1 ;;
  esac
  [ -f "$src/$path" ]
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The shipped files and the files as linked, from the build's record (cmake/SystemDll.cmake);
# the ship folder holds no file without a row.
record=$build/shipped-files.txt
[ -s "$record" ] || { echo "FAIL: no record of shipped files, $record" >&2; exit 1; }
files=() linked=() kinds=()
while IFS=$'\t' read -r _ file link _ _ _ kind _; do
  files+=("$build/ship/$file") linked+=("$build/$link") kinds+=("$kind")
done <"$record"
shopt -s nullglob
for shipped in "$build"/ship/*.dll "$build"/ship/*.exe; do
  [[ " ${files[*]} " == *" $shipped "* ]] || fail "$(basename "$shipped") is shipped without a row in $record"
done
for i in "${!files[@]}"; do
  shipped=${files[i]} built=${linked[i]} kind=${kinds[i]}
  file=$(basename "$shipped") base=${file%.*}
  # The code that ships is the code the tests run.
  "${prefix}objcopy" -O binary -j .text "$shipped" "$scratch/shipped.text"
  "${prefix}objcopy" -O binary -j .text "$built" "$scratch/built.text"
  cmp -s "$scratch/shipped.text" "$scratch/built.text" || fail "$file: the shipped code differs from ${built#"$build"/}"
  [ -s "$scratch/built.text" ] || [ "$kind" = resources ] || fail "$file: no code read"

  targets=$(exports_of "$shipped")
  if [[ $file == *.exe ]]; then
    # A program exports nothing: its main routine, from the line table of its debug file.
    va=$(llvm-dwarfdump --name=wmain "$shipped.debug" | awk '/DW_AT_low_pc/ { gsub(/[()]/, "", $2); print $2; exit }')
    [ -n "$va" ] || { fail "$file.debug: no routine wmain"; continue; }
    image_base=$(("0x$("${prefix}objdump" -p "$shipped" | awk '$1 == "ImageBase" { print $2 }')"))
    targets=$(printf '0x%X wmain' $((va - image_base)))
  fi
  if [ "$kind" = resources ]; then targets=""; fi
  image_base=$(("0x$("${prefix}objdump" -p "$shipped" | awk '$1 == "ImageBase" { print $2 }')"))

  # gdb: the debug file's lines.
  while read -r rva name; do
    [ -n "$rva" ] || continue
    where=$("${prefix}addr2line" -e "$shipped.debug" "$(printf '0x%x' $((image_base + rva)))")
    path=${where%:*} line=${where##*:}
    line=${line%% *}
    if ! in_tree "$path" "" || ! [ "$line" -gt 0 ] 2>/dev/null; then
      fail "$file.debug: $name ($rva) resolves to '$where', not a line of the tree"
    fi
  done <<<"$targets"

  [ "$root" != - ] || continue
  pdb=$build/ship/$base.pdb
  [ -f "$pdb" ] || { fail "$file: no $base.pdb"; continue; }
  # The CodeView entry names this PDB, by file name, GUID and age.
  entry=$(llvm-readobj --coff-debug-directory "$shipped" | awk '
    /PDBGUID:/ { gsub(/[()]/, ""); guid = ""; for (i = 2; i <= NF; ++i) b[i - 1] = $i
                 guid = b[4] b[3] b[2] b[1] "-" b[6] b[5] "-" b[8] b[7] "-" b[9] b[10] "-" b[11] b[12] b[13] b[14] b[15] b[16] }
    /PDBAge:/ { age = $2 }
    /PDBFileName:/ { name = $2 }
    END { print guid, age, name }')
  summary=$(llvm-pdbutil dump -summary "$pdb" | awk '/GUID:/ { gsub(/[{}]/, "", $2); guid = $2 } / Age:/ { age = $2 } END { print guid, age }')
  [ "$entry" = "$summary $base.pdb" ] || fail "$file names '$entry', its PDB is '$summary $base.pdb'"

  # Routines and lines of the PDB, and its modules.
  symbols=$(llvm-pdbutil dump -symbols "$pdb")
  lines=$(llvm-pdbutil dump -l "$pdb" | awk '
    /^ *Mod [0-9]+ \|/ { file = ""; next }
    /^[^ ].*\(MD5: / { file = $0; sub(/ \(MD5: .*/, "", file); next }
    /^[^ ]/ { file = ""; next }
    file != "" && /^ *[0-9]+ [0-9A-F]+ !/ { for (i = 1; i + 1 <= NF; i += 3) print $(i + 1), file }')
  while read -r rva name; do
    [ -n "$rva" ] || continue
    read -r sec off < <(section_of "$shipped" "$rva")
    at=$(printf '%04d:%d' "$sec" "$off")
    grep -q "addr = $at, code size" <<<"$symbols" || { fail "$base.pdb: no routine at $at, the export $name"; continue; }
    path=$(awk -v a="$(printf '%08X' "$off")" '$1 == a { $1 = ""; print substr($0, 2); exit }' <<<"$lines")
    if [ -z "$path" ]; then fail "$base.pdb: no line at the start of $name ($at)"; continue; fi
    [[ $path == "${root//\//\\}\\"* ]] || fail "$base.pdb: $name's source '$path' is not under $root"
    in_tree "$path" "${root//\//\\}\\" || fail "$base.pdb: $name's source '$path' is no file of the tree"
  done <<<"$targets"
  # Every module made from the tree's sources (CMake's objects, *.obj; the toolchain's are *.o)
  # has its symbols (data alone has no lines).
  bare=$(llvm-pdbutil dump -modules "$pdb" | awk '
    /^ *Mod [0-9]+ \|/ { mod = $0; sub(/^[^`]*`/, "", mod); sub(/`.*/, "", mod) }
    /debug stream:/ && mod ~ /\.obj$/ && $3 == "65535," { print mod }')
  [ -z "$bare" ] || fail "$base.pdb: modules without symbols: $bare"
done
if [ "$failures" -gt 0 ]; then
  echo "debug information: $failures failures" >&2
  exit 1
fi
echo "debug information: ${#files[@]} shipped files resolve every export (and wmain) to a line of the tree"
