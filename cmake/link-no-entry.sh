#!/usr/bin/env bash
# link-no-entry.sh LINK_COMMAND...
# Runs a DLL's link command with the driver's -shared handed to the linker instead
# ("-Wl,--shared"): the driver links as for a program and names no entry point.
set -euo pipefail
args=()
for arg in "$@"; do
  if [ "$arg" = -shared ]; then args+=(-Wl,--shared); else args+=("$arg"); fi
done
exec "${args[@]}"
