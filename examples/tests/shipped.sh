# The build's record of shipped files (shipped-files.txt, cmake/SystemDll.cmake), for the
# package's tests: sourced with the record's path in $record.
#   shipped COMPONENT SUFFIX [KIND] [FIELD]   FIELD (default the file's base name) of every row
#                                             of COMPONENT whose file ends in SUFFIX (and of KIND)
shipped() {
  [ -s "$record" ] || { echo "FAIL: no record of shipped files, $record" >&2; exit 1; }
  awk -F'\t' -v component="$1" -v suffix="$2" -v kind="${3:-}" -v field="${4:-}" '
    $6 == component && substr($2, length($2) - length(suffix) + 1) == suffix && (kind == "" || $7 == kind) {
      if (field == "target") print $1
      else if (field == "header") { if ($4 != "-") { n = split($4, p, "/"); print p[n] } }
      else print substr($2, 1, length($2) - length(suffix))
    }' "$record" | tr '\n' ' '
}
