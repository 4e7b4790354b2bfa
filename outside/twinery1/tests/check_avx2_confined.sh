#!/usr/bin/env bash
# check_avx2_confined.sh OBJDUMP Twinery1.dll
#
# Twinery1 runs its AVX2 build of the scans only on processors that have AVX2, and everything
# else on any processor: so every function of the DLL with an AVX (VEX-encoded) instruction must
# belong to the avx2 build's namespace (its own, or that of the shared text scans it is built
# on), and that build must be there. A helper of a shared
# header compiled into the AVX2 build and picked by the linker for the other would show here.
set -euo pipefail
objdump=$1 dll=$2

"$objdump" -d --no-show-raw-insn "$dll" | awk '
  /^[0-9a-f]+ <.*>:$/ { fn = $2; next }
  /^ *[0-9a-f]+:\t/ {
    split($2, words, " ")
    mnemonic = words[1]
    if (mnemonic ~ /^v/ && mnemonic != "verr" && mnemonic != "verw" || $2 ~ /%ymm/) {
      if (fn ~ /(7twinery|8textunit)4avx2/) inside[fn] = 1
      else outside[fn] = 1
    }
  }
  END {
    bad = 0
    for (f in outside) { print "AVX instruction outside the avx2 build: " f; bad = 1 }
    n = 0
    for (f in inside) n++
    if (n == 0) { print "no function of the avx2 build uses AVX"; bad = 1 }
    if (!bad) print n " functions of the avx2 build use AVX, and no other function does"
    exit bad
  }'
