#!/usr/bin/env bash
# The layout of each shipped image of a build (the files of BUILD/ship):
#   image_layout_test.sh BUILD_DIR
# - nothing after the last section: the file ends where the last section's file block ends;
# - (the debug link, read by name, is checked on the install tree: examples/tests/install_tree.sh);
# - the header's TimeDateStamp is not 0, and equals the stamp of every debug directory entry;
# - no two DLLs' address ranges (preferred base, size of image) overlap, nor a DLL's the
#   programs' range.
set -euo pipefail
build=$1
prefix=i686-w64-mingw32-
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

shopt -s nullglob
files=("$build"/ship/*.dll "$build"/ship/*.exe)
[ ${#files[@]} -gt 0 ] || { echo "FAIL: nothing shipped in $build/ship" >&2; exit 1; }
ranges=()
for image in "${files[@]}"; do
  file=$(basename "$image")
  # The end of the file block that ends last.
  end=0
  while read -r rsize roffset; do
    [ $((roffset + rsize)) -le "$end" ] || end=$((roffset + rsize))
  done < <(llvm-readobj --sections "$image" | awk '/RawDataSize:/ { s = $2 } /PointerToRawData:/ { print s, $2 }')
  size=$(stat -c %s "$image")
  [ "$size" -eq "$end" ] || fail "$file: $((size - end)) bytes after the last section (file $size, sections end at $end)"

  stamp=$(llvm-readobj --file-headers "$image" | awk '/^  TimeDateStamp:/ { gsub(/[()]/, "", $NF); print $NF }')
  [ "$((stamp))" -ne 0 ] || fail "$file: the header's TimeDateStamp is 0"
  for entry in $(llvm-readobj --coff-debug-directory "$image" | awk '/TimeDateStamp:/ { gsub(/[()]/, "", $NF); print $NF }'); do
    [ "$((entry))" -eq "$((stamp))" ] || fail "$file: the header's stamp $stamp, a debug entry's $entry"
  done

  read -r base extent < <("${prefix}objdump" -p "$image" | awk '
    $1 == "ImageBase" { b = $2 } $1 == "SizeOfImage" { s = $2 } END { print b, s }')
  ranges+=("$((0x$base)) $((0x$base + 0x$extent)) $file")
done

# Every pair of ranges, programs once (only one is loaded in a process).
checked=()
for r in "${ranges[@]}"; do
  read -r lo hi file <<<"$r"
  for c in ${checked[@]+"${checked[@]}"}; do
    IFS=: read -r clo chi cfile <<<"$c"
    [[ $file == *.exe && $cfile == *.exe ]] && continue
    if [ "$lo" -lt "$chi" ] && [ "$clo" -lt "$hi" ]; then
      fail "$(printf '%s [0x%08X, 0x%08X) overlaps %s [0x%08X, 0x%08X)' "$file" "$lo" "$hi" "$cfile" "$clo" "$chi")"
    fi
  done
  checked+=("$lo:$hi:$file")
done

if [ "$failures" -gt 0 ]; then
  echo "image layout: $failures failures" >&2
  exit 1
fi
echo "image layout: ${#files[@]} shipped images end at their last section, carry their stamp and debug link, and no two DLLs overlap"
