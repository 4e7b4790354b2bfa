#!/usr/bin/env bash
# start BUILD: makes the build tree's Wine prefix when it is missing and keeps one wineserver
#              alive, so that each test's process start is cheap.
# stop BUILD:  ends that wineserver.
# Both act on the runtime that SYSTEM_WINE names (tools/wine.sh): its own prefix and server;
# for Wine 10 the root is made first when it is missing or broken.
set -euo pipefail
here=$(dirname "$0")
build=$(cd "$2" && pwd)  # Wine wants an absolute prefix
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
tool() { "$here/wine.sh" "$build" "$@"; }
case "$1" in
  start)
    [ "${SYSTEM_WINE:-8}" != 10 ] || "$here/wine10-root.sh" >/dev/null
    prefix=$(tool --prefix)
    if [ ! -f "$prefix/system.reg" ]; then
      echo "wine-session: creating the Wine prefix $prefix" >&2
      tool wineboot -i >/dev/null 2>&1
      tool wineserver -w
    fi
    tool wineserver -p >/dev/null 2>&1 </dev/null || true  # fails when one is already running
    # The first process starts Wine's own services, which live as long as the server and keep
    # the standard handles they inherit: give them none of a caller's pipes.
    tool wine cmd /c exit >/dev/null 2>&1 </dev/null
    ;;
  stop)
    tool wineserver -k >/dev/null 2>&1 || true
    ;;
esac
