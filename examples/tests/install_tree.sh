#!/usr/bin/env bash
# Installs the build into PREFIX and checks the tree a Windows developer gets:
#   install_tree.sh SOURCE_DIR BUILD_DIR PREFIX [PDB]
# bin/ the DLLs and programs, stripped, each with the debug file its debug link names (and,
# with PDB ON, the clang build's "<name>.pdb");
# include/ the public headers only; lib/ both import libraries per DLL and the CMake package;
# the README; the tdh.dll stand-in only through its own component; no build machine's folder
# named in any file.
set -euo pipefail
src=$1 build=$2 prefix=$3 pdb=${4:-OFF}
objdump=i686-w64-mingw32-objdump
# What the tree holds is what the build's record ships.
record=$build/shipped-files.txt
. "$src/examples/tests/shipped.sh"
dlls=$(shipped runtime .dll)
programs=$(shipped runtime .exe)
headers=$(shipped runtime .dll "" header)
wine_files=$(shipped wine_tdh .dll)
[ -n "$dlls" ] && [ -n "$programs" ] && [ -n "$headers" ] && [ -n "$wine_files" ] ||
  { echo "FAIL: the record names no DLL, program, header or file for Wine" >&2; exit 1; }

fail() { echo "FAIL: $*" >&2; exit 1; }
listing() { (cd "$1" && find . -maxdepth 1 -type f | sed 's|^\./||' | sort | tr '\n' ' '); }
words() { tr ' ' '\n' | grep -v '^$' | sort | tr '\n' ' '; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

want_bin=$( (for f in $dlls; do echo "$f.dll $f.dll.debug"; done
             for f in $programs; do echo "$f.exe $f.exe.debug"; done
             if [ "$pdb" = ON ]; then for f in $dlls $programs; do echo "$f.pdb"; done; fi) | tr '\n' ' ' | words)
[ "$(listing "$prefix/bin")" = "$want_bin" ] || fail "bin/ holds '$(listing "$prefix/bin")'"
[ "$(listing "$prefix/include")" = "$(echo "$headers" | words)" ] ||
  fail "include/ holds '$(listing "$prefix/include")'"
want_lib=$(for f in $dlls; do echo "lib$f.dll.a $f.lib"; done | tr '\n' ' ' | words)
[ "$(listing "$prefix/lib")" = "$want_lib" ] || fail "lib/ holds '$(listing "$prefix/lib")'"
[ "$(listing "$prefix/lib/cmake/DemoSystem")" = "DemoSystemConfig.cmake DemoSystemConfigVersion.cmake " ] ||
  fail "lib/cmake/DemoSystem holds '$(listing "$prefix/lib/cmake/DemoSystem")'"
# The documents: what the package's README lists under share/doc/DemoSystem/ is what is there.
doc=$prefix/share/doc/DemoSystem
[ -f "$doc/README.md" ] || fail "no README in share/doc/DemoSystem"
listed=$(awk '/^    share\/doc\/DemoSystem\/$/ { on = 1; next }
              on && /^      [^ ]/ { sub(/\/.*/, "/", $1); print $1; next }
              on && !/^       / { on = 0 }' "$doc/README.md" | sort | tr '\n' ' ')
there=$(cd "$doc" && find . -mindepth 1 -maxdepth 1 \( -type d -printf '%f/\n' -o -printf '%f\n' \) | sort | tr '\n' ' ')
[ -n "$listed" ] && [ "$listed" = "$there" ] ||
  fail "the README lists '$listed' under share/doc/DemoSystem/, which holds '$there'"
[ "$(listing "$doc/examples/sample")" = "CMakeLists.txt older_build.c sample.c " ] ||
  fail "examples/sample holds '$(listing "$doc/examples/sample")'"
# It is the users' README, not the developers' (no ./dev, no bootstrap), and every path of the
# package that it names in backquotes is in the tree.
! grep -nE '\./dev|bootstrap' "$doc/README.md" || fail "the package's README is the developers'"
named=$(grep -o '`\(bin\|include\|lib\|share\)/[^`]*`' "$doc/README.md" | tr -d '`' | sort -u)
[ -n "$named" ] || fail "the package's README names no path of the tree"
for path in $named; do
  [ -e "$prefix/$path" ] || fail "the README names $path, which the tree does not hold"
done
grep -qx 'MIT License' "$doc/LICENSE" && grep -q 'Copyright (c) [0-9]* the DemoSystem project' "$doc/LICENSE" ||
  fail "LICENSE is not the MIT licence of the DemoSystem project"
cpack_license=$(sed -n 's/^set(CPACK_RESOURCE_FILE_LICENSE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$cpack_license" ] && cmp -s "$cpack_license" "$doc/LICENSE" ||
  fail "the archive's licence ('$cpack_license') is not the installed LICENSE"

resources=$(shipped runtime .dll resources)
for file in $(for f in $dlls; do echo "$f.dll"; done) $(for f in $programs; do echo "$f.exe"; done); do
  headers_of=$("$objdump" -h "$prefix/bin/$file")
  ! grep -q '\.debug_' <<<"$headers_of" || fail "$file still has debug sections"
  "$objdump" -t "$prefix/bin/$file" | grep -q 'no symbols' || fail "$file still has a symbol table"
  i686-w64-mingw32-objcopy --dump-section .gnu_debuglink="$scratch/link" "$prefix/bin/$file" "$scratch/out" ||
    fail "$file has no debug link"
  [ "$(i686-w64-mingw32-strings -n 3 "$scratch/link" | head -n 1)" = "$file.debug" ] || fail "$file's debug link names another file"
  # ... and carries that file's CRC-32 (the one gzip's trailer holds, little-endian as the link).
  [ "$(tail -c 4 "$scratch/link" | od -An -tx1)" = "$(gzip -c "$prefix/bin/$file.debug" | tail -c 8 | head -c 4 | od -An -tx1)" ] ||
    fail "$file's debug link does not match $file.debug"
  # The debug file keeps what was stripped: the lines, and the symbols (the resource-only DLL
  # has neither; lld writes no symbol table beside a PDB).
  if [[ " $resources " != *" ${file%.dll} "* ]]; then
    "$objdump" -h "$prefix/bin/$file.debug" | grep -q ' \.debug_line ' || fail "$file.debug holds no lines"
    if [ "$pdb" != ON ] && "$objdump" -t "$prefix/bin/$file.debug" | grep -q 'no symbols'; then
      fail "$file.debug holds no symbols"
    fi
  fi
  # The shipped file is the built one, stripped: the same export table (ordinals, addresses,
  # names), the same import table.
  exports() {
    "$objdump" -p "$1" | awk '/Import Tables|Export Tables/ { on = 1 } /^PE File Base Relocations/ { on = 0 } on'
  }
  built_tables=$(exports "$build/bin/$file")
  # (lld writes no empty export and import tables into the resource-only DLL, GNU ld does.)
  [ "$(wc -l <<<"$built_tables")" -gt 10 ] || [[ " $resources " == *" ${file%.dll} "* ]] ||
    fail "no tables read from $file"
  [ "$built_tables" = "$(exports "$prefix/bin/$file")" ] || fail "$file's tables differ from the built file's"
done

# Basekit32.dll shipped is a fraction of the built one.
built=$(stat -c %s "$build/bin/Basekit32.dll") shipped=$(stat -c %s "$prefix/bin/Basekit32.dll")
echo "Basekit32.dll: built $built bytes, shipped $shipped bytes"
[ "$shipped" -lt "$built" ] || fail "Basekit32.dll is not smaller shipped"

# No file names the folders of the machine that built it.
for dir in "$(cd "$build" && pwd -P)" "$(cd "$src" && pwd -P)"; do
  if leaks=$(grep -rlF "$dir" "$prefix"); then fail "files name $dir: $leaks"; fi
done

# The stand-in for Wine comes only when asked for.
rm -rf "$prefix.wine"
cmake --install "$build" --prefix "$prefix.wine" --component wine_tdh >/dev/null
want_wine=$( (for f in $wine_files; do echo "$f.dll $f.dll.debug"; [ "$pdb" != ON ] || echo "$f.pdb"; done) | tr '\n' ' ' | words)
[ "$(listing "$prefix.wine/bin")" = "$want_wine" ] ||
  fail "component wine_tdh installs '$(listing "$prefix.wine/bin")'"
# The release archive holds the same tree under one folder.
(cd "$scratch" && cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch/cpack" >/dev/null)
zip="$scratch/cpack/DemoSystem-$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")-win32.zip"
[ -f "$zip" ] || fail "no archive $zip"
diff <(cd "$prefix" && find . -type f | sed "s|^\.|$(basename "$zip" .zip)|" | sort) \
     <(cmake -E tar tf "$zip" | grep -v '/$' | sort) || fail "the archive holds another tree"
echo "archive $(basename "$zip"): $(cmake -E tar tf "$zip" | grep -vc '/$') files"

echo "install tree complete: $(find "$prefix" -type f | wc -l) files"
