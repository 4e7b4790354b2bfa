#!/usr/bin/env bash
# Runs the system's programs from the build tree under Wine: the main job, Convbench; then
# registers Reclaimer32's trace provider in the build tree's Wine prefix and runs Provenum,
# which lists it among the registered providers.
set -euo pipefail
build=$1
bin=$build/bin
run=$build/wine-run

echo "Deliverables built in $bin:"
for f in Convbench.exe Provenum.exe Nameplate32.dll Reclaimer32.dll Basekit32.dll Basekit.dll \
         Chronale.dll Bytefence.dll Twinery1.dll ReformatSysDate_P6C_FormatStrings.dll; do
  [ -f "$bin/$f" ] && echo "  $f"
done
echo

if [ -f "$bin/Convbench.exe" ]; then
  (cd "$bin" && "$run" Convbench.exe)
fi

# Reclaimer32's provider, recorded where the platform keeps installed manifests: one key per
# provider GUID whose default value is the provider's name.
provider_guid='{8CB147A0-844A-42F7-9BF1-048C13AB8DA5}'
provider_name='Reclaimer32-HeapReaper'
publishers='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\WINEVT\Publishers'

if [ -f "$bin/Provenum.exe" ]; then
  key="$publishers\\$provider_guid"
  "$run" reg add "$key" /ve /d "$provider_name" /f >/dev/null
  if [ -f "$bin/Reclaimer32.dll" ]; then
    dll=$("$run" winepath -w "$bin/Reclaimer32.dll" 2>/dev/null | tr -d '\r')
    "$run" reg add "$key" /v ResourceFileName /d "$dll" /f >/dev/null
    "$run" reg add "$key" /v MessageFileName /d "$dll" /f >/dev/null
  fi
  echo
  echo "Registered the trace provider $provider_name $provider_guid in $build/wineprefix"
  echo
  status=0
  (cd "$bin" && "$run" Provenum.exe) || status=$?
  echo "Provenum exit code: $status"
  exit "$status"
fi
