#!/usr/bin/env bash
# Every link of the build makes each file its rule names:
#   link_outputs_test.sh BUILD_DIR
# Ninja runs a rule again at every build while one of its outputs is missing, so a link that
# names a file it never writes (an import library of a program, say) relinks every time. For
# each link whose file is there (its target was built), its other outputs must be there too.
set -euo pipefail
build=$1
cd "$build"
failures=0
links=0
# Grouped by the rule (one link rule per target): the primary output is the first listed.
while IFS=$'\t' read -r rule outputs; do
  read -ra files <<<"$outputs"
  [ -e "${files[0]}" ] || continue
  links=$((links + 1))
  for file in "${files[@]:1}"; do
    [ -e "$file" ] || { echo "FAIL: the link of ${files[0]} ($rule) never writes $file" >&2; failures=$((failures + 1)); }
  done
done < <(ninja -t targets all | sed -n 's/^\(.*\): \([^ ]*_LINKER__[^ ]*\)$/\2\t\1/p' |
         awk -F'\t' '{ files[$1] = files[$1] (files[$1] == "" ? "" : " ") $2; if (!($1 in order)) { order[$1] = n++ ; names[n - 1] = $1 } }
                     END { for (i = 0; i < n; ++i) print names[i] "\t" files[names[i]] }')
[ "$links" -gt 0 ] || { echo "FAIL: no link of the build found in $build" >&2; exit 1; }
[ "$failures" -eq 0 ] || exit 1
echo "$links links: each wrote every file its rule names"
