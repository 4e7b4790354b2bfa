#!/usr/bin/env bash
# One CMake minimum for those who use the installed package:
#   cmake_minimum.sh PREFIX WORK_DIR
# the installed sample's cmake_minimum_required, the package's own check and every "CMake X or
# later" of the package's README name one version; a project of exactly that minimum (its
# policies) finds the package, and the package refuses, naming it, a CMake just below it.
set -euo pipefail
prefix=$1 work=$2/cmake_minimum
doc=$prefix/share/doc/DemoSystem
fail() { echo "FAIL: $*" >&2; exit 1; }

sample=$(sed -n 's/^cmake_minimum_required(VERSION \([0-9.]*\))$/\1/p' "$doc/examples/sample/CMakeLists.txt")
config=$(sed -n 's/^if(CMAKE_VERSION VERSION_LESS \([0-9.]*\))$/\1/p' "$prefix/lib/cmake/DemoSystem/DemoSystemConfig.cmake")
readme=$(grep -o 'CMake [0-9][0-9.]* or later' "$doc/README.md" | awk '{ print $2 }' | sort -u | tr '\n' ' ')
[ -n "$sample" ] && [ -n "$config" ] || fail "no minimum read: sample '$sample', package '$config'"
[ "$config" = "$sample" ] && [ "$readme" = "$sample " ] ||
  fail "the sample needs CMake $sample, the package $config, the README says '$readme'"

# probe [VERSION]: configure a project of the minimum's policies, as a CMake of VERSION would
# report itself; prints what find_package made of it.
probe() {
  rm -rf "$work" && mkdir -p "$work/src"
  cat >"$work/src/CMakeLists.txt" <<PROBE
cmake_minimum_required(VERSION $sample)
project(probe NONE)
if(NOT "$1" STREQUAL "")
  set(CMAKE_VERSION "$1")
endif()
find_package(DemoSystem CONFIG QUIET PATHS "$prefix" NO_DEFAULT_PATH)
message(STATUS "found=\${DemoSystem_FOUND} message=\${DemoSystem_NOT_FOUND_MESSAGE}")
if(TARGET Chronale::Chronale)
  message(STATUS "chronale")
endif()
PROBE
  cmake -S "$work/src" -B "$work/build" 2>&1 | sed -n 's/^-- //p' | grep -E '^(found=|chronale)' || true
}
at_minimum=$(probe "")
grep -q '^found=1 ' <<<"$at_minimum" && grep -qx chronale <<<"$at_minimum" ||
  fail "a project of CMake $sample's policies does not find the package: $at_minimum"
below="${sample%%.*}.$(( ${sample#*.} - 1 )).99"
below_minimum=$(probe "$below")
grep -q "^found=0 .*needs CMake $sample or later" <<<"$below_minimum" && ! grep -qx chronale <<<"$below_minimum" ||
  fail "CMake $below is not refused with the minimum named: $below_minimum"
echo "CMake minimum: $sample in the sample, the package and its README; $below refused"
