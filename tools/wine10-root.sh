#!/usr/bin/env bash
# Makes the Debian 13 root that holds Wine 10.0, the system's second Windows runtime, when it is
# missing or broken, and reuses it when sound. One root serves every build folder.
#   wine10-root.sh          makes or checks it, then prints its path
#   wine10-root.sh --path   prints its path only
#   wine10-root.sh --mirror CODENAME FILE...
#                           prints the Debian mirror it would take from those apt sources
# The root is SYSTEM_WINE10_ROOT, or /var/lib/demosystem/wine10-root. Sound means: its file
# .ready exists (written last, it holds `wine --version` from inside) and its 32-bit Wine
# still runs.
# Two callers at once: the second waits for the first (a lock beside the root) and then reuses
# what it made. Nothing of Debian 13 enters the machine's own system: only debootstrap is
# installed there, and every mount of the making lives in a private mount namespace.
set -euo pipefail
root=${SYSTEM_WINE10_ROOT:-/var/lib/demosystem/wine10-root}
root=${root%/}
[ "${1:-}" = --path ] && { echo "$root"; exit 0; }
case "$root" in
  /*/*) ;;
  *) echo "wine10-root: '$root' is no place for a root (an absolute path, two levels deep)" >&2; exit 2 ;;
esac

# inside COMMAND...: runs COMMAND in the root with /proc and /dev, in a namespace of its own.
inside() {
  unshare --mount --propagation private -- /bin/sh -ec '
    root=$1; shift
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    exec chroot "$root" "$@"' sh "$root" "$@"
}

# The 32-bit loader, named itself: without it the root's wine would start the 64-bit one.
sound() {
  [ -f "$root/.ready" ] && [ -x "$root/usr/bin/wine" ] &&
    inside /usr/lib/wine/wine --version 2>/dev/null | grep -q '^wine-10\.'
}

# mirror CODENAME FILE...: the first URI of the apt sources FILEs (one-line .list or deb822
# .sources format) that serves the release CODENAME, or Debian's own mirror.
mirror() {
  local codename=$1 url
  shift
  url=$(for f in "$@"; do
          case "$f" in
            *.sources) awk -v c="$codename" 'BEGIN { RS = ""; FS = "\n" }
                 { u = ""; hit = 0; deb = 0; off = 0
                   for (i = 1; i <= NF; i++) {
                     if ($i ~ /^URIs:/) { u = $i; sub(/^URIs:[ \t]*/, "", u); sub(/[ \t].*/, "", u) }
                     if ($i ~ /^Types:/) { n = split($i, w, /[ \t]+/); for (j = 2; j <= n; j++) if (w[j] == "deb") deb = 1 }
                     if ($i ~ /^Suites:/) { n = split($i, w, /[ \t]+/); for (j = 2; j <= n; j++) if (w[j] == c) hit = 1 }
                     if ($i ~ /^Enabled:[ \t]*no/) off = 1 }
                   if (u != "" && hit && deb && !off) print u }' "$f" ;;
            *) sed 's/\[[^]]*\]//' "$f" | awk -v c="$codename" '$1 == "deb" && $3 == c { print $2 }' ;;
          esac
        done 2>/dev/null | sed -n 1p)
  echo "${url:-http://deb.debian.org/debian}"
}

# The machine's own release and apt sources.
machine_mirror() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  shopt -s nullglob
  mirror "$codename" /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}

make_root() {
  if [ -e "$root" ] && [ ! -f "$root/.ready" ] && [ ! -f "$root/.made-by-wine10-root" ] &&
     [ -n "$(ls -A "$root")" ]; then
    echo "wine10-root: $root holds something this script did not make; not touching it" >&2
    exit 1
  fi
  command -v debootstrap >/dev/null || {
    echo "wine10-root: installing debootstrap" >&2
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
  }
  local url
  url=$(machine_mirror)
  echo "wine10-root: making $root (Debian 13 from $url, then Wine 10)" >&2
  rm -rf "$root"
  mkdir -p "$root"
  touch "$root/.made-by-wine10-root"
  unshare --mount --propagation private -- \
    debootstrap --variant=minbase trixie "$root" "$url" >"$root.log" 2>&1 ||
    { echo "wine10-root: debootstrap failed (log in $root.log)" >&2; exit 1; }
  inside /usr/bin/dpkg --add-architecture i386
  inside /usr/bin/apt-get update -qq >>"$root.log" 2>&1
  DEBIAN_FRONTEND=noninteractive inside /usr/bin/apt-get install -y -qq --no-install-recommends \
    wine wine32:i386 wine64 locales-all >>"$root.log" 2>&1 ||
    { echo "wine10-root: installing Wine failed (log in $root.log)" >&2; exit 1; }
  inside /usr/bin/apt-get clean
  local version
  version=$(inside /usr/lib/wine/wine --version 2>/dev/null) || true
  case "$version" in
    wine-10.*) ;;
    *) echo "wine10-root: the root's Wine does not run ('$version'; log in $root.log)" >&2; exit 1 ;;
  esac
  echo "$version" >"$root/.ready.new"
  mv "$root/.ready.new" "$root/.ready"
  rm -f "$root.log"
}

if [ "${1:-}" = --mirror ]; then shift; mirror "$@"; exit 0; fi
[ "$(id -u)" -eq 0 ] || { echo "wine10-root: making and entering the root needs root" >&2; exit 2; }
mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9
sound || make_root
echo "$root"
