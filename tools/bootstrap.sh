#!/usr/bin/env bash
# Installs, idempotently, what a fresh Debian 12 machine lacks to build and test the system:
# the i386 architecture, Wine (32-bit), the MinGW-w64 i686 cross toolchain, CMake, Ninja,
# GoogleTest sources, the locale data the date tests select, and the LLVM tools that write the
# MSVC-format import libraries and build the MSVC-style consumer (clang, lld-link, llvm-dlltool).
set -euo pipefail

packages=(
  wine wine32:i386
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
  cmake ninja-build googletest locales-all tzdata
  gnuplot-nox clang lld llvm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
echo "bootstrap: installing ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
