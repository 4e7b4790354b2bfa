#!/usr/bin/env bash
# Which import library binds a name that two of them define, with each linker a user has:
#   link_order.sh SOURCE_DIR BUILD_DIR PREFIX WORK_DIR
# Basekit.lib and Basekit32.lib (and their MinGW forms) both define GetOsVersionInfo's symbol,
# _GetOsVersionInfo@4, and no other name is defined by two of the system's libraries. A
# program of Basekit32 alone links both, in each order, with MinGW's ld and with lld-link; the
# first library binds GetOsVersionInfo, and only it. Each program runs under Wine.
set -euo pipefail
src=$1 build=$2 prefix=$3 work=$4/link_order
here=$src/examples/tests
objdump=i686-w64-mingw32-objdump

fail() { echo "FAIL: $*" >&2; exit 1; }

# The routines' symbols (_Name, _Name@n, __imp_...) that more than one library of lib/
# defines, for each kind of library; the import libraries' own bookkeeping aside.
shared_names() {
  for lib in "$prefix"/lib/$1; do
    llvm-nm --defined-only "$lib" |
      awk 'NF == 3 && $3 ~ /^_/ && $3 !~ /^(__head_|__NULL_IMPORT_DESCRIPTOR$)|_iname$/ { print $3 }' | sort -u
  done | sort | uniq -d | tr '\n' ' '
}

# "DLL routine" per import of the system's two Basekit DLLs, from the import table.
basekit_imports() {
  "$objdump" -p "$1" | awk '
    /DLL Name:/ { keep = ($3 == "Basekit.dll" || $3 == "Basekit32.dll"); dll = $3; next }
    /^$/ { keep = 0 }
    keep && $1 != "vma:" && NF >= 3 { print dll " " $3 }' | sort | tr '\n' ';'
}

rm -rf "$work"
mkdir -p "$work"

for kind in '*.lib' '*.dll.a'; do
  got=$(shared_names "$kind")
  [ "$got" = "_GetOsVersionInfo@4 __imp__GetOsVersionInfo@4 " ] ||
    fail "names defined by more than one of lib/$kind: '$got'"
done
echo "only _GetOsVersionInfo@4 is defined by two libraries (Basekit and Basekit32)"

cl=(clang --driver-mode=cl --target=i686-pc-windows-msvc /nologo /O2 /W3 /Zl /GS- /c
    -imsvc /usr/i686-w64-mingw32/include /D_X86_ /D__USE_MINGW_ANSI_STDIO=0
    /clang:-fgnuc-version=4.2.1 "/I$prefix/include")
for def in kernel32 msvcrt; do
  llvm-dlltool -m i386 -k -d "$here/msvc/$def.def" -l "$work/$def.lib"
done
"${cl[@]}" "/Fo$work/crt0.obj" -- "$here/msvc/crt0.c"
"${cl[@]}" "/Fo$work/basekit32_only.obj" -- "$here/consumer/basekit32_only.c"
for d in Basekit Basekit32; do cp "$prefix/bin/$d.dll" "$work/"; done

newer="Basekit32.dll _AllocDfltHeapBufSEH_P6C@4;Basekit32.dll _FreeDfltHeapBuf_P6C@4;"
# linker, first library, second library, the imports expected
while read -r linker first second expected; do
  exe=$work/$linker-$first-then-$second.exe
  case "$linker" in
    ld)
      i686-w64-mingw32-gcc -O2 -o "$exe" "$here/consumer/basekit32_only.c" "-I$prefix/include" \
        "$prefix/lib/lib$first.dll.a" "$prefix/lib/lib$second.dll.a" ;;
    lld-link)
      lld-link /nologo "/out:$exe" "$work/crt0.obj" "$work/basekit32_only.obj" \
        "$prefix/lib/$first.lib" "$prefix/lib/$second.lib" "$work/kernel32.lib" "$work/msvcrt.lib" ;;
  esac
  want=$(tr ';' '\n' <<<"$expected$newer" | grep -v '^$' | sort | tr '\n' ';')
  got=$(basekit_imports "$exe")
  [ "$got" = "$want" ] || fail "$linker with $first before $second imports '$got', expected '$want'"
  (cd "$work" && "$build/wine-run" "$exe") || fail "$(basename "$exe") exited with $?"
  echo "$linker, $first before $second: GetOsVersionInfo from ${expected%% *}"
done <<'CASES'
ld       Basekit   Basekit32 Basekit.dll GetOsVersionInfo;
ld       Basekit32 Basekit   Basekit32.dll GetOsVersionInfo;
lld-link Basekit   Basekit32 Basekit.dll GetOsVersionInfo;
lld-link Basekit32 Basekit   Basekit32.dll GetOsVersionInfo;
CASES
