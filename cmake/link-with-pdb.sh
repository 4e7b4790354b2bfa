#!/usr/bin/env bash
# link-with-pdb.sh IMAGE PDB LINK_COMMAND...
# Links a shipped file twice from the same objects. The command as given writes the build's
# own file, with DWARF and a symbol table (read by gdb and by the tests that look at the
# code); then IMAGE, with a CodeView debug entry naming PDB, which lld writes at the same
# time. lld writes no symbol table beside a PDB, and nothing else differs: the code of the
# two files is the same (checked by a test), IMAGE is the one that ships.
set -euo pipefail
image=$1 pdb=$2
shift 2
"$@"
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    -o) args+=(-o "$image"); shift 2; continue ;;
    -Wl,--out-implib,*) args+=("-Wl,--out-implib,$image.a") ;;
    *) args+=("$1") ;;
  esac
  shift
done
exec "${args[@]}" "-Wl,--pdb=$pdb"
