#!/usr/bin/env bash
# The package's components, as consumers ask for them at configure time:
#   components.sh SOURCE_DIR BUILD_DIR PREFIX WORK_DIR
# A required component that the package lacks fails the configure and is named; an optional
# one is reported not found; every known one is found; <Name>::imports names <Name>::<Name>.
set -euo pipefail
src=$1 build=$2 prefix=$3 work=$4/components

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
# The package's components: the targets of the DLLs the build ships (its record).
record=$build/shipped-files.txt
. "$src/examples/tests/shipped.sh"
components=$(shipped runtime .dll "" target)
[ -n "$components" ] || fail "the record names no DLL"
all=$(tr ' ' ';' <<<"${components% }")
listed=$(sed 's/ /, /g' <<<"${components% }")
case=0
# configure result (ok or fails), the find_package arguments, the lines its output must hold
while IFS='|' read -r result args wanted; do
  case=$((case + 1))
  dir=$work/$case
  if cmake -S "$src/examples/tests/find_components" -B "$dir" -DCMAKE_PREFIX_PATH="$prefix" \
       "-DFIND_ARGS=$args" "-DNAMES=$all;NoSuchComponent" >"$work/$case.log" 2>&1; then
    got=ok
  else
    got=fails
  fi
  [ "$got" = "$result" ] || { cat "$work/$case.log"; fail "find_package($args): configure $got"; }
  IFS=';' read -ra lines <<<"$wanted"
  for line in "${lines[@]}"; do
    tr -s ' \n' '  ' <"$work/$case.log" | grep -qF -- "$line" || { cat "$work/$case.log"; fail "find_package($args): no '$line'"; }
  done
  echo "find_package(DemoSystem CONFIG ${args//;/ }): configure $got"
done <<CASES
fails|REQUIRED;COMPONENTS;NoSuchComponent|DemoSystem has no component NoSuchComponent (its components: $listed)
fails|REQUIRED;COMPONENTS;Chronale;NoSuchComponent;Other|DemoSystem has no component NoSuchComponent, Other (its
ok|COMPONENTS;NoSuchComponent|-- found 0;-- Chronale none
ok|REQUIRED|-- found 1;-- Nameplate32 TRUE Nameplate32::Nameplate32;-- FormatStrings TRUE FormatStrings::FormatStrings;-- NoSuchComponent none
ok|REQUIRED;COMPONENTS;Chronale;Bytefence|-- found 1;-- Chronale TRUE Chronale::Chronale;-- Bytefence TRUE Bytefence::Bytefence;-- Basekit TRUE Basekit::Basekit
ok|REQUIRED;COMPONENTS;Chronale;OPTIONAL_COMPONENTS;NoSuchComponent|-- found 1;-- Chronale TRUE Chronale::Chronale;-- NoSuchComponent FALSE none
CASES
