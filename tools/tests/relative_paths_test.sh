#!/usr/bin/env bash
# cmake/relative-paths.sh on the arguments of compile and link lines, for build folders inside
# the sources, outside them (sharing no folder but the root, or a parent), beside them with a
# name that starts like theirs, and around them:
#   relative_paths_test.sh SOURCE_DIR
set -euo pipefail
script=$1/cmake/relative-paths.sh
failures=0
# case SOURCE BUILD ARGUMENT EXPECTED
check() {
  local got
  got=$(bash "$script" "$1" "$2" printf '%s' "$3")
  [ "$got" = "$4" ] || { echo "FAIL: sources $1, build $2: '$3' gave '$got', not '$4'" >&2; failures=$((failures + 1)); }
}
while IFS='|' read -r src bin arg want; do
  [ -n "$src" ] && check "$src" "$bin" "$arg" "$want"
done <<'CASES'
/work/s|/work/s/build|-I/work/s/chronale|-Isource-tree/chronale
/work/s|/work/s/build|/work/s/build/chronale/x.obj|chronale/x.obj
/work/s|/work/s/build|-I/work/s/build|-I.
/work/s|/work/s/build|-ffile-prefix-map=/work/s=.|-ffile-prefix-map=source-tree=.
/work/s|/work/s/build|-Wl,--out-implib,/work/s/build/implib/a.dll.a|-Wl,--out-implib,implib/a.dll.a
/work/s|/work/s/build|-DSOURCE_ROOT="Z:/work/s/"|-DSOURCE_ROOT="Z:/work/s/"
/work/s|/work/s/build|/work/s2/x.c|/work/s2/x.c
/work/wt/s|/tmp/b|/work/wt/s/basekit/module.cpp|source-tree/basekit/module.cpp
/work/wt/s|/tmp/b|-ffile-prefix-map=/work/wt/s=.|-ffile-prefix-map=source-tree=.
/work/wt/s|/tmp/b|/tmp/b/basekit/x.obj|basekit/x.obj
/a/src|/a/src-build|/a/src-build/x.obj|x.obj
/a/src|/a/src-build|-I/a/src-build/gen|-Igen
/a/src|/a/src-build|-I/a/src/x|-Isource-tree/x
/a/src|/a|-I/a/src/x|-Isource-tree/x
/a/src|/a|/a/obj/y.o|obj/y.o
CASES
if [ "$failures" -gt 0 ]; then
  echo "relative paths: $failures failures" >&2
  exit 1
fi
echo "relative paths: every case named its folder once, through the build folder or its link"
