#!/usr/bin/env bash
# programs-on-both-runtimes.sh BUILD: runs the programs as `./dev run` does (tools/run-programs.sh)
# on Wine 8 and on Wine 10, each in its own prefix, and fails unless both print the same texts
# and end with the same exit code. Clock readings, dates and the prefix's name may differ.
# Each runtime's Wine session must be running (tools/wine-session.sh).
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for runtime in 8 10; do
  status=0
  SYSTEM_WINE=$runtime "$tools/run-programs.sh" "$build" >"$work/raw-$runtime" 2>&1 || status=$?
  echo "exit code $status" >>"$work/raw-$runtime"
  prefix=$(SYSTEM_WINE=$runtime "$tools/wine.sh" "$build" --prefix)
  sed -E -e "s|$prefix|PREFIX|g" \
         -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}/DATE/g; s/[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]{3})?/TIME/g' \
         -e 's/ started [A-Z][a-z]+day, [A-Z][a-z]+ [0-9]{1,2}, [0-9]{4} / started DATE /' \
         "$work/raw-$runtime" >"$work/$runtime"
done
if ! diff -u --label "Wine 8" --label "Wine 10" "$work/8" "$work/10"; then
  echo "programs-on-both-runtimes: the programs print differently on Wine 8 and Wine 10" >&2
  exit 1
fi
echo "programs-on-both-runtimes: the same $(wc -l <"$work/8") lines and $(tail -n 1 "$work/8") on Wine 8 and Wine 10"
