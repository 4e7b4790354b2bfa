#!/usr/bin/env bash
# relative-paths.sh SOURCE_DIR BINARY_DIR COMMAND [ARGUMENTS...]
# Runs a compile or link command of the build (from the build folder, as the generator runs
# them all) with every path under the source or the build folder made relative to the build
# folder. clang writes its whole command line into the CodeView build record of each object,
# and lld its own into the PDB; the prefix maps do not reach either, so an absolute folder
# named there would make the files differ from one checkout to the next. (A shipped file's
# sources define no paths; the tests' definitions that name files are left alone.)
set -euo pipefail
src=$1 bin=$2
shift 2
rel=$(realpath -m --relative-to="$bin" "$src")
args=()
for a in "$@"; do
  # A definition's path is for the program to open at run time: it stays as it is.
  if [[ $a == -D* ]]; then args+=("$a"); continue; fi
  a=${a//"$bin/"/}
  a=${a//"$src/"/"$rel/"}
  a=${a//"$src"/"$rel"}
  args+=("$a")
done
exec "${args[@]}"
