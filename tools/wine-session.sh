#!/usr/bin/env bash
# start BUILD: makes the build tree's Wine prefix when it is missing and keeps one wineserver
#              alive, so that each test's process start is cheap.
# stop BUILD:  ends that wineserver.
set -euo pipefail
build=$(cd "$2" && pwd)  # Wine wants an absolute prefix
export WINEPREFIX=$build/wineprefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
case "$1" in
  start)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "wine-session: creating the Wine prefix $WINEPREFIX" >&2
      wineboot -i >/dev/null 2>&1
      wineserver -w
    fi
    wineserver -p >/dev/null 2>&1 </dev/null || true  # fails when one is already running
    # The first process starts Wine's own services, which live as long as the server and keep
    # the standard handles they inherit: give them none of a caller's pipes.
    wine cmd /c exit >/dev/null 2>&1 </dev/null
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
esac
