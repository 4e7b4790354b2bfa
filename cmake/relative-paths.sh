#!/usr/bin/env bash
# relative-paths.sh SOURCE_DIR BINARY_DIR COMMAND [ARGUMENTS...]
# Runs a compile or link command of the build (from the build folder, as the generator runs
# them all) with every path under the build folder made relative to it, and every path under
# the source folder named through "source-tree", the build folder's link to the sources.
# clang writes its whole command line into the CodeView build record of each object, and lld
# its own into the PDB; the prefix maps do not reach either, so a folder named there, absolute
# or relative to a build folder outside the sources, would make the files differ from one
# checkout or build folder to the next. (A shipped file's sources define no paths; the tests'
# definitions that name files are left alone.)
set -euo pipefail
src=$1 bin=$2
shift 2
tree=source-tree

# swap FOLDER NAME: in $a, FOLDER replaced by NAME where it is a whole path or a path's start
# (followed by "/", the end or a separator), left to right. With NAME empty, "FOLDER/x" gives
# "x" and FOLDER alone ".".
swap() {
  local folder=$1 name=$2 text=$a out="" before after
  while [[ $text == *"$folder"* ]]; do
    before=${text%%"$folder"*}
    after=${text#*"$folder"}
    if [[ $after == /* ]]; then
      out+=$before$name
      [[ -n $name ]] || after=${after#/}
    elif [[ -z $after || $after == [=,:\;]* ]]; then
      out+=$before${name:-.}
    else
      out+=$before$folder
    fi
    text=$after
  done
  a=$out$text
}

args=()
for a in "$@"; do
  # A definition's path is for the program to open at run time: it stays as it is.
  if [[ $a != -D* ]]; then
    # The folder inside the other first, so that it is named by its own name.
    if [[ $src == "$bin"/* ]]; then
      swap "$src" "$tree"; swap "$bin" ""
    else
      swap "$bin" ""; swap "$src" "$tree"
    fi
  fi
  args+=("$a")
done
exec "${args[@]}"
