#!/usr/bin/env bash
# Runs the system's programs from the build tree under Wine: the main job, Convbench; then
# registers Reclaimer32's trace provider in the build tree's Wine prefix and runs Provenum,
# which lists it among the registered providers.
set -euo pipefail
build=$1
bin=$build/bin
run=$build/wine-run

# The deliverables: the files the build ships in its runtime component (its record).
echo "Deliverables built in $bin:"
while IFS=$'\t' read -r _ f _ _ _ component _; do
  if [ "$component" = runtime ] && [ -f "$bin/$f" ]; then echo "  $f"; fi
done <"$build/shipped-files.txt"
echo

if [ -f "$bin/Convbench.exe" ]; then
  (cd "$bin" && "$run" Convbench.exe)
fi

# Reclaimer32's trace provider, recorded where the platform keeps installed manifests: one
# key per provider GUID whose default value is the provider's name (what the platform's
# manifest installer writes first; Wine has no such installer). Name and GUID come from the
# provider's own manifest.
manifest=$(dirname "$0")/../reclaimer/reclaimer32.man
provider_name=$(grep -o '<provider name="[^"]*"' "$manifest" | head -1 | cut -d'"' -f2)
provider_guid=$(grep -o 'guid="{[0-9A-Fa-f-]*}"' "$manifest" | head -1 | cut -d'"' -f2)
publishers='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\WINEVT\Publishers'

if [ -f "$bin/Provenum.exe" ]; then
  [ -n "$provider_name" ] && [ -n "$provider_guid" ] || { echo "no provider in $manifest" >&2; exit 1; }
  "$run" reg add "$publishers\\$provider_guid" /ve /d "$provider_name" /f >/dev/null 2>&1
  echo
  echo "Registered the trace provider $provider_name $provider_guid in $("$(dirname "$0")/wine.sh" "$build" --prefix)"
  echo
  status=0
  (cd "$bin" && "$run" Provenum.exe) || status=$?
  echo "Provenum exit code: $status"
  exit "$status"
fi
