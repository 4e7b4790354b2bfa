#!/usr/bin/env bash
# Consumers of the installed package, built on this machine and run under Wine:
#   consumers.sh mingw|msvc SOURCE_DIR BUILD_DIR PREFIX WORK_DIR
# mingw: CMake with the MinGW toolchain through find_package(DemoSystem CONFIG): the sample as
#        installed (share/doc/DemoSystem/examples/sample) and the all-headers program, with
#        $<TARGET_RUNTIME_DLLS> copied beside them.
# msvc:  clang in cl mode (MSVC) and lld-link with its default flags (SafeSEH included) against
#        the <Name>.lib files; MinGW's headers and two import libraries of our own stand in for
#        the Windows SDK and the run-time library, which this machine does not have.
# Each program checks its own results; the all-headers program's import table must bind
# exactly the names and ordinals that the system's export files give importers.
set -euo pipefail
mode=$1 src=$2 build=$3 prefix=$4 work=$5/$1
here=$src/examples/tests
sample=$prefix/share/doc/DemoSystem/examples/sample
objdump=i686-w64-mingw32-objdump
# The system's DLLs with code, and every DLL a consumer needs at run time: the build's record.
record=$build/shipped-files.txt
. "$here/shipped.sh"
ours=$(shipped runtime .dll code)
runtime_dlls=$(shipped runtime .dll)

fail() { echo "FAIL: $*" >&2; exit 1; }

# run DIR PROGRAM: the program from its own folder under Wine; nonzero exit is a failure.
run() {
  echo "== $2"
  (cd "$1" && "$build/wine-run" "$1/$2") || fail "$2 exited with $?"
}

# "DLL name" or "DLL #ordinal" per routine, as the export files bind them. The older Basekit
# build's GetOsVersionInfo has the symbol of Basekit32's and is bound from there.
expected_bindings() {
  for dll in $ours; do
    awk -v dll="$dll.dll" '
      $1 == "LIBRARY" || $1 == "EXPORTS" { next }
      $3 == "NONAME" { print dll " #" substr($2, 2); next }
      $3 == "==" { print dll " " $4; next }
      { print dll " " $1 }' "$build/implib/make/$dll.imports.def"
  done | grep -vx "Basekit.dll GetOsVersionInfo" | sort
}

# The same, read from a linked program's import table (objdump -p), for the system's DLLs.
bound_imports() {
  "$objdump" -p "$1" | awk -v ours=" $ours " '
    /DLL Name:/ { dll = $3; name = dll; sub(/\.dll$/, "", name); keep = index(ours, " " name " ") > 0; next }
    /^$/ { keep = 0 }
    keep && $1 != "vma:" && NF >= 3 { print dll " " ($3 == "<none>" ? "#" $2 : $3) }' | sort
}

check_imports() {
  diff <(expected_bindings) <(bound_imports "$1") >"$work/bindings.diff" ||
    { cat "$work/bindings.diff"; fail "$1 binds other names or ordinals than the export files"; }
  [ -n "$(expected_bindings)" ] || fail "no bindings expected: export files not read"
  echo "imports of $(basename "$1"): $(bound_imports "$1" | wc -l) routines bound as the export files say"
}

# must_clash CODE MESSAGE: headers that cannot stand together stop at one clear #error.
must_clash() {
  printf '%b\n' "$1" >"$work/clash.c"
  if i686-w64-mingw32-gcc -fsyntax-only "-I$prefix/include" "$work/clash.c" 2>"$work/clash.log"; then
    fail "compiled: $1"
  fi
  [ "$(grep -c 'error' "$work/clash.log")" -eq 2 ] && grep -q "#error.*$2" "$work/clash.log" ||
    { cat "$work/clash.log"; fail "not one clear #error for: $1"; }
}

# clash_in_commdlg CODE: commdlg.h after twinery1.h fails, and the compiler blames commdlg.h.
clash_in_commdlg() {
  printf '%b\n' "$1" >"$work/clash.c"
  if i686-w64-mingw32-gcc -fsyntax-only "-I$prefix/include" "$work/clash.c" 2>"$work/clash.log"; then
    fail "compiled: $1"
  fi
  grep -m 1 'error' "$work/clash.log" | grep -q '/commdlg\.h:' ||
    { cat "$work/clash.log"; fail "the first error is not in commdlg.h for: $1"; }
}

rm -rf "$work"
mkdir -p "$work"
case "$mode" in
  mingw)
    for project in "$here/consumer=$work" "$sample=$work/sample"; do
      cmake -S "${project%%=*}" -B "${project#*=}" -G Ninja --toolchain "$src/cmake/toolchain-mingw32.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" ||
        { cat "$work/configure.log"; fail "configure ${project%%=*}"; }
      cmake --build "${project#*=}"
    done
    must_clash '#include "basekit32.h"\n#include "basekit.h"' "cannot be included together"
    must_clash '#include "basekit.h"\n#include "basekit32.h"' "cannot be included together"
    must_clash '#include <windows.h>\n#include "twinery1.h"' "clashes with commdlg.h"
    clash_in_commdlg '#include "twinery1.h"\n#include <windows.h>'
    # twinery1.h first, in every language standard a caller may use.
    for std in gcc:c89 gcc:c99 gcc:c11 gcc:c17 g++:c++98 g++:c++11 g++:c++17 g++:c++20; do
      "i686-w64-mingw32-${std%%:*}" -x "$([ "${std%%:*}" = gcc ] && echo c || echo c++)" \
        "-std=${std#*:}" -Wall -Wextra -pedantic -Werror -fsyntax-only "-I$prefix/include" \
        "-I$here/consumer" "$here/consumer/twinery1_first.c" || fail "twinery1.h first, ${std#*:}"
    done
    # Every pointer of every declaration says whether it may be null, for /analyze.
    unannotated=$(awk -f "$here/annotations.awk" "$prefix"/include/*.h)
    [ -z "$unannotated" ] || { echo "$unannotated" >&2; fail "declarations without source annotations"; }
    # Every installed header as a file's first include, with either compiler, in every
    # language standard a caller may use.
    for header in "$prefix"/include/*.h; do
      printf '#include "%s"\ntypedef int first_include;\n' "$(basename "$header")" >"$work/first.c"
      for std in c89 c99 c11 c17 c++98 c++11 c++14 c++17 c++20; do
        lang=c; [[ $std == c++* ]] && lang=c++
        for compiler in i686-w64-mingw32-gcc "clang --target=i686-w64-mingw32"; do
          $compiler -x "$lang" "-std=$std" -Wall -Wextra -pedantic -Werror -fsyntax-only \
            "-I$prefix/include" "$work/first.c" || fail "$(basename "$header") first, $std, ${compiler%% *}"
        done
      done
    done
    # $<TARGET_RUNTIME_DLLS:sample> put every DLL it needs beside it, and nothing else.
    got=$(cd "$work/sample" && ls *.dll | sort | tr '\n' ' ')
    want=$(for d in $runtime_dlls; do echo "$d.dll"; done | sort | tr '\n' ' ')
    [ "$got" = "$want" ] || fail "runtime DLLs beside the sample: '$got', expected '$want'"
    run "$work/sample" sample.exe
    run "$work" all_headers.exe
    check_imports "$work/all_headers.exe"
    ;;
  msvc)
    # /Zl /GS-: no references to the compiler's run-time library, which is not here.
    # windows.h names the architecture (_X86_) from the compiler's _M_IX86; MinGW's does not in
    # cl mode, so files that include it get it here. twinery1.h, included first, names it itself.
    cl_plain=(clang --driver-mode=cl --target=i686-pc-windows-msvc /nologo /O2 /W3 /Zl /GS- /c
        -imsvc /usr/i686-w64-mingw32/include /D__USE_MINGW_ANSI_STDIO=0
        /clang:-fgnuc-version=4.2.1 "/I$prefix/include")
    cl=("${cl_plain[@]}" /D_X86_)
    for def in kernel32 msvcrt; do
      llvm-dlltool -m i386 -k -d "$here/msvc/$def.def" -l "$work/$def.lib"
    done
    libs=()
    # The format-strings library's binds nothing; linking it (for its header) is harmless.
    for dll in $runtime_dlls; do libs+=("$prefix/lib/$dll.lib"); done
    libs+=("$work/kernel32.lib" "$work/msvcrt.lib")
    "${cl[@]}" "/Fo$work/crt0.obj" -- "$here/msvc/crt0.c"
    "${cl[@]}" "/Fo$work/sample.obj" -- "$sample/sample.c"
    "${cl[@]}" "/Fo$work/older_build.obj" -- "$sample/older_build.c"
    "${cl[@]}" /TP /EHs-c- /GR- "/I$here/consumer" "/Fo$work/all_headers.obj" -- "$here/consumer/all_headers.cpp"
    "${cl[@]}" "/I$here/consumer" "/Fo$work/older_bindings.obj" -- "$here/consumer/older_bindings.c"
    "${cl_plain[@]}" "/I$here/consumer" "/Fo$work/twinery1_first.obj" -- "$here/consumer/twinery1_first.c"
    # lld-link's default flags: /safeseh among them.
    lld-link /nologo "/out:$work/sample.exe" "$work/crt0.obj" "$work/sample.obj" \
      "$work/older_build.obj" "${libs[@]}"
    lld-link /nologo "/out:$work/all_headers.exe" "$work/crt0.obj" "$work/all_headers.obj" \
      "$work/older_bindings.obj" "$work/twinery1_first.obj" "${libs[@]}"
    for d in $runtime_dlls; do cp "$prefix/bin/$d.dll" "$work/"; done
    run "$work" sample.exe
    run "$work" all_headers.exe
    check_imports "$work/all_headers.exe"
    ;;
  *)
    fail "usage: $0 mingw|msvc SOURCE_DIR BUILD_DIR PREFIX WORK_DIR"
    ;;
esac
