#!/usr/bin/env bash
# The second runtime's scripts on inputs of known shape: the mirror tools/wine10-root.sh takes
# from apt sources, and the prefix and refusals of tools/wine.sh per runtime.
#   wine_runtimes_test.sh TOOLS
set -uo pipefail
tools=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# ---- The mirror: case|codename|files (name=content, \n between lines; ; between files)|mirror
cases=(
'deb822, the release first|bookworm|debian.sources=Types: deb\nURIs: http://mirror.example/debian\nSuites: bookworm bookworm-updates\nComponents: main\n\nTypes: deb\nURIs: http://security.example/debian-security\nSuites: bookworm-security|http://mirror.example/debian'
'deb822, security listed first|bookworm|debian.sources=Types: deb\nURIs: http://security.example/debian-security\nSuites: bookworm-security\n\nTypes: deb\nURIs: http://mirror.example/debian\nSuites: bookworm|http://mirror.example/debian'
'deb822, sources only and a disabled one skipped|bookworm|a.sources=Types: deb-src\nURIs: http://src.example/debian\nSuites: bookworm\n\nTypes: deb\nURIs: http://off.example/debian\nSuites: bookworm\nEnabled: no\n\nTypes: deb deb-src\nURIs: http://on.example/debian\nSuites: bookworm|http://on.example/debian'
'one-line, options and another repository first|bookworm|sources.list=deb [arch=amd64] https://vendor.example/apt stable main\ndeb-src http://src.example/debian bookworm main\ndeb [signed-by=/k.gpg] http://line.example/debian bookworm main|http://line.example/debian'
'one-line before deb822, in the order given|bookworm|sources.list=deb http://first.example/debian bookworm main;x.sources=Types: deb\nURIs: http://second.example/debian\nSuites: bookworm|http://first.example/debian'
'another release only: Debian'"'"'s own|bookworm|sources.list=deb http://old.example/debian bullseye main|http://deb.debian.org/debian'
'no sources at all|bookworm||http://deb.debian.org/debian'
)
for c in "${cases[@]}"; do
  IFS='|' read -r what codename listing want <<<"$c"
  dir=$work/sources-$RANDOM
  mkdir -p "$dir"
  files=()
  IFS=';' read -ra parts <<<"$listing"
  for part in ${parts[@]+"${parts[@]}"}; do
    printf '%b\n' "${part#*=}" >"$dir/${part%%=*}"
    files+=("$dir/${part%%=*}")
  done
  got=$("$tools/wine10-root.sh" --mirror "$codename" ${files[@]+"${files[@]}"})
  [ "$got" = "$want" ] || fail "mirror, $what: '$got', not '$want'"
done

# ---- wine.sh: each runtime's own prefix; an unknown runtime or tool is refused ------------
build=$work/build
mkdir -p "$build"
for c in '8|8|/wineprefix' '|8|/wineprefix' '10|10|/wineprefix-wine10'; do
  IFS='|' read -r runtime name want <<<"$c"
  got=$(SYSTEM_WINE=$runtime "$tools/wine.sh" "$build" --prefix)
  [ -n "$runtime" ] || got=$(env -u SYSTEM_WINE "$tools/wine.sh" "$build" --prefix)
  [ "$got" = "$build$want" ] || fail "the prefix on Wine $name is '$got', not '$build$want'"
done
for c in '9|wine' '8|cmd' '10|sh'; do
  IFS='|' read -r runtime tool <<<"$c"
  SYSTEM_WINE=$runtime "$tools/wine.sh" "$build" "$tool" --version >/dev/null 2>&1
  rc=$?
  [ $rc -eq 2 ] || fail "SYSTEM_WINE=$runtime, tool '$tool': exit status $rc, not 2"
done
# A missing root is named, not made by a run.
SYSTEM_WINE=10 SYSTEM_WINE10_ROOT=$work/no/root "$tools/wine.sh" "$build" wine --version >/dev/null 2>"$work/err"
rc=$?
[ $rc -eq 125 ] && grep -q "no Wine 10 root at $work/no/root" "$work/err" ||
  fail "a missing root: exit status $rc, '$(cat "$work/err")'"
[ ! -e "$work/no" ] || fail "a run made the missing root's folder"

[ $failures -eq 0 ] && echo "PASS: wine runtimes" || exit 1
