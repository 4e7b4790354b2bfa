#!/usr/bin/env bash
# Runs the system's programs from the build tree under Wine (the main job: Convbench).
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
