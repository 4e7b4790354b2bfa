#!/usr/bin/env bash
# wine.sh BUILD TOOL [ARGUMENTS...]: runs TOOL (wine, wineserver or wineboot) of the Windows
# runtime that SYSTEM_WINE names, in the build tree's own prefix of that runtime
# (wine.sh BUILD --prefix prints that prefix):
#   SYSTEM_WINE=8 (the default)  the machine's Wine 8.0, prefix BUILD/wineprefix
#   SYSTEM_WINE=10               Wine 10.0 of the Debian 13 root (tools/wine10-root.sh makes
#                                it; SYSTEM_WINE10_ROOT names another), prefix BUILD/wineprefix-wine10
# A prefix made by one runtime is never opened by the other (a newer Wine upgrades it).
#
# Wine 10 runs in the root, entered per process: a private mount namespace gets /proc, /dev and
# the source tree, the build tree and the caller's folder at their own paths inside the root,
# then chroot. Every mount lives in that namespace only and vanishes with its last process; a
# wineserver started this way keeps its namespace, and later processes reach it through its
# socket in the root's /tmp. This needs root (mount namespaces, chroot).
set -euo pipefail
build=$1 tool=$2
shift 2
case "${SYSTEM_WINE:-8}" in
  8) export WINEPREFIX=$build/wineprefix ;;
  10) export WINEPREFIX=$build/wineprefix-wine10 ;;
  *) echo "wine.sh: SYSTEM_WINE is '${SYSTEM_WINE}'; the runtimes are 8 and 10" >&2; exit 2 ;;
esac
case "$tool" in
  wine|wineserver|wineboot) ;;
  --prefix) echo "$WINEPREFIX"; exit 0 ;;
  *) echo "wine.sh: no Wine tool named '$tool' (wine, wineserver, wineboot)" >&2; exit 2 ;;
esac
export WINEARCH=win32
[ "${SYSTEM_WINE:-8}" = 10 ] || exec "$tool" "$@"

source_dir=$(cd "$(dirname "$0")/.." && pwd)
root=$("$source_dir/tools/wine10-root.sh" --path)
if [ ! -f "$root/.ready" ]; then
  echo "wine.sh: no Wine 10 root at $root; tools/wine10-root.sh makes it" >&2
  exit 125
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "wine.sh: Wine 10 runs in a chroot and a mount namespace, which need root" >&2
  exit 125
fi
unset WINESERVER WINELOADER WINEDLLPATH

# The folders to show inside, each not already inside an earlier one.
trees=()
for dir in "$source_dir" "$build" "$PWD"; do
  dir=$(cd "$dir" && pwd -P)
  [ "$dir" = / ] && continue
  for seen in ${trees[@]+"${trees[@]}"}; do
    case "$dir/" in "$seen"/*) continue 2 ;; esac
  done
  trees+=("$dir")
done

exec unshare --mount --propagation private -- /bin/sh -ec '
  root=$1 tool=$2 cwd=$3
  shift 3
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  while [ "$1" != -- ]; do
    mkdir -p "$root$1"
    mount --bind "$1" "$root$1"
    shift
  done
  shift
  exec chroot "$root" /bin/sh -c "cd \"\$1\" && shift && exec /usr/bin/$tool \"\$@\"" sh "$cwd" "$@"
' sh "$root" "$tool" "$(pwd -P)" "${trees[@]}" -- "$@"
