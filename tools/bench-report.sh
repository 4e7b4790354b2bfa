#!/usr/bin/env bash
# bench-report.sh DIR: the one report of a benchmark run, made from the outputs DIR/*.out that
# tools/run-benchmarks.sh saved (one file per program, named after it). Of each output it reads
#   RESULT<tab>measure<tab>median<tab>min<tab>max<tab>goal or -<tab>met|not met|no goal<tab>floor|same|anchor|-[<tab>ns]
#   POINT<tab>curve<tab>series<tab>x<tab>y
# and ignores every other line. The last field of a result says what its ratio is taken
# against: a floor (code that does less), the same work done the plainest way, an anchor (what
# a caller would use instead) or none of them. A ratio to a floor of 1 or less shows that the floor no longer does less: the report
# gives that row the verdict "invalid", whatever its goal. It prints one table of the results,
# writes the same as DIR/results.json, draws the scaling curves it knows into DIR/<curve>.svg
# with gnuplot (a curve without points, its program not run, is skipped with a note) and the
# anchor rows, median, spread and goal, into DIR/anchors.svg.
# Exit status 1 when a line of either kind is malformed or its verdict is not that of its median
# and goal (such a line is left out of the table), else 0: a missed goal is a result, not an
# error.
#
# The optional last field is the measured code's own median time in nanoseconds.
#
# bench-report.sh --side-by-side LABEL=DIR...: one table of the results of several runs of the
# same programs (the GCC and the clang build), a median and a verdict per run on each row, and
# each later run against the first twice: by the measured code's own time, where both lines
# give it, and by the ratio of the two medians. Where the compared code is the platform's,
# the ratio of the medians also takes out what the runs' conditions differed by; where the
# bench builds it too (strsafe's copies, plain loops, callees), that ratio also weighs how each
# compiler built it, and the measured code's time is the fair one. Reads the same lines,
# writes nothing.
set -euo pipefail
# The verdict of a result line as the report gives it.
verdict_rule='function verdict_of(median, verdict, against) { return against == "floor" && median + 0 <= 1 ? "invalid" : verdict }'
if [ "${1:-}" = --side-by-side ]; then
  shift
  labels=() files=()
  for run in "$@"; do
    labels+=("${run%%=*}")
    files+=("${run#*=}"/*.out)
  done
  echo "== results side by side: ${labels[*]}"
  awk -F'\t' -v labels="${labels[*]}" -v dirs="$*" "$verdict_rule"'
    BEGIN {
      n = split(labels, label, " "); split(dirs, dir, " ")
      for (i = 1; i <= n; ++i) { d = dir[i]; sub(/^[^=]*=/, "", d); prefix[i] = d "/" }
    }
    { sub(/\r$/, "") }
    $1 == "RESULT" && (NF == 8 || NF == 9) {
      for (i = 1; i <= n; ++i) if (index(FILENAME, prefix[i]) == 1) run = i
      key = $2
      if (!(key in seen)) { seen[key] = ++rows; name[rows] = key; if (length(key) > w) w = length(key) }
      r = seen[key]; median[r, run] = $3; goal[r] = $6; verdict[r, run] = verdict_of($3, $7, $8)
      if (NF == 9) ns[r, run] = $9
    }
    END {
      if (!rows) { print "(no results)"; exit }
      printf "%-" w "s  %-8s", "measure", "goal"
      for (i = 1; i <= n; ++i) printf "  %16s", label[i]
      for (i = 2; i <= n; ++i) printf "  %10s  %10s", label[i] "/" label[1], "of ratios"
      printf "\n"
      for (r = 1; r <= rows; ++r) {
        printf "%-" w "s  %-8s", name[r], (goal[r] == "-" ? "-" : "<= " goal[r])
        for (i = 1; i <= n; ++i) {
          if ((r, i) in median) printf "  %7s %-8s", median[r, i], (verdict[r, i] == "no goal" ? "" : verdict[r, i] == "met" ? "met" : verdict[r, i] == "invalid" ? "INVALID" : "NOT MET")
          else printf "  %16s", "(not run)"
        }
        for (i = 2; i <= n; ++i) {
          if ((r, i) in ns && (r, 1) in ns) printf "  %10.3f", ns[r, i] / ns[r, 1]
          else printf "  %10s", "-"
          if ((r, i) in median && (r, 1) in median && median[r, 1] + 0 > 0) printf "  %10.3f", median[r, i] / median[r, 1]
          else printf "  %10s", "-"
        }
        printf "\n"
      }
      if (n > 1) printf "%s/%s: the measured code'"'"'s own median time in each run (-: not given); of ratios: the ratio of the two medians\n", label[2], label[1]
    }' ${files[@]+"${files[@]}"} </dev/null
  exit 0
fi
dir=$1
shopt -s nullglob
outs=("$dir"/*.out)

# The curves drawn, with their labels: id|title|x label|y label|x on a log scale (1/0).
curves=(
  "chronale_repetitions|Chronale: cost of one call against template repetitions|repetitions of the sample template|ns per call|0"
  "reclaimer_sweep|Reclaimer32: sweep cost per slot against live slots|live slots|ns per slot|1"
  "provenum_providers|Provenum: run time against registered providers|providers|seconds|1"
)

data=$dir/plot-data
rm -rf "$data" "$dir"/results.json "$dir"/*.svg
mkdir -p "$data"

# One pass over every output: the rows of the table and the points, each point appended to
# the data file of its curve and series. Lines may end in CR (Wine's text-mode stdout).
rows=$dir/results.tsv
status=0
awk -F'\t' -v data="$data" -v rows="$rows" "$verdict_rule"'
  FNR == 1 { program = FILENAME; sub(/.*\//, "", program); sub(/\.out$/, "", program) }
  { sub(/\r$/, "") }
  function number(s) { return s ~ /^-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?$/ }
  function malformed(why) {
    printf "bench-report: %s, line %d: %s: %s\n", FILENAME, FNR, why, $0 > "/dev/stderr"
    bad = 1
  }
  $1 == "RESULT" {
    if (NF != 8 && NF != 9) { malformed("a RESULT line has 8 fields, or 9 with the time"); next }
    if (NF == 9 && (!number($9) || $9 + 0 <= 0)) { malformed("the time is a positive number"); next }
    if (!number($3) || !number($4) || !number($5)) { malformed("ratios are numbers"); next }
    if ($6 != "-" && !number($6)) { malformed("the goal is a number or -"); next }
    if ($7 != "met" && $7 != "not met" && $7 != "no goal") { malformed("unknown verdict"); next }
    if (($6 == "-") != ($7 == "no goal")) { malformed("goal and verdict disagree"); next }
    if ($8 != "floor" && $8 != "same" && $8 != "anchor" && $8 != "-") { malformed("a ratio is against a floor, the same work, an anchor or -"); next }
    if ($6 != "-" && ($3 + 0 <= $6 + 0) != ($7 == "met")) { malformed("the verdict is not that of the median"); next }
    print program "\t" $2 "\t" $3 "\t" $4 "\t" $5 "\t" $6 "\t" verdict_of($3, $7, $8) "\t" $8 "\t" (NF == 9 ? $9 : "-") > rows
    next
  }
  $1 == "POINT" {
    if (NF != 5) { malformed("a POINT line has 5 fields"); next }
    if ($2 !~ /^[a-z0-9_]+$/) { malformed("a curve id is lower case, digits and _"); next }
    if (!number($4) || !number($5)) { malformed("x and y are numbers"); next }
    key = $2 SUBSEP $3
    if (!(key in series)) {
      series[key] = ++count[$2]
      print $3 > (data "/" $2 "." series[key] ".name")
    }
    print $4 "\t" $5 > (data "/" $2 "." series[key] ".dat")
    next
  }
  END { exit bad }
' ${outs[@]+"${outs[@]}"} </dev/null || status=1
touch "$rows"

# ---- The table ------------------------------------------------------------------------------
echo "== results"
if [ ! -s "$rows" ]; then
  echo "(no results)"
else
  awk -F'\t' '
    { m[NR] = $2; line[NR] = $0; if (length($2) > w) w = length($2) }
    END {
      printf "%-" w "s  %7s  %-16s  %-8s  %-6s  %s\n", "measure", "median", "spread (passes)", "goal", "vs", "met"
      for (i = 1; i <= NR; ++i) {
        split(line[i], f, "\t")
        printf "%-" w "s  %7s  %-16s  %-8s  %-6s  %s\n", f[2], f[3], f[4] " .. " f[5], (f[6] == "-" ? "-" : "<= " f[6]), f[8], \
          (f[7] == "invalid" ? "INVALID: the floor is not faster" : f[7])
      }
    }' "$rows"
fi

# ---- results.json ---------------------------------------------------------------------------
json_string() { awk 'BEGIN { s = ARGV[1]; gsub(/\\/, "\\\\", s); gsub(/"/, "\\\"", s); gsub(/\t/, "\\t", s); printf "\"%s\"", s }' "$1"; }
{
  echo "{"
  echo "  \"results\": ["
  awk -F'\t' '
    function str(s) { gsub(/\\/, "\\\\", s); gsub(/"/, "\\\"", s); return "\"" s "\"" }
    {
      printf "%s    {\"program\": %s, \"measure\": %s, \"median\": %s, \"min\": %s, \"max\": %s, \"goal\": %s, \"verdict\": %s, \"against\": %s, \"measured_ns\": %s}", \
        (NR > 1 ? ",\n" : ""), str($1), str($2), $3 + 0, $4 + 0, $5 + 0, ($6 == "-" ? "null" : $6 + 0), str($7), \
        ($8 == "-" ? "null" : str($8)), ($9 == "-" ? "null" : $9 + 0)
    }
    END { if (NR) printf "\n" }' "$rows"
  echo "  ],"
  echo "  \"curves\": {"
  first_curve=1
  for curve in $(ls "$data" | sed -n 's/\.[0-9]*\.dat$//p' | sort -u); do
    [ $first_curve -eq 1 ] || echo ","
    first_curve=0
    printf '    "%s": {' "$curve"
    first_series=1
    for f in $(ls "$data"/"$curve".*.dat | sort -t. -k2,2n); do
      [ $first_series -eq 1 ] || printf ','
      first_series=0
      printf '\n      %s: [' "$(json_string "$(cat "${f%.dat}.name")")"
      sort -g -k1,1 "$f" | awk -F'\t' '{ printf "%s[%s, %s]", (NR > 1 ? ", " : ""), $1 + 0, $2 + 0 }'
      printf ']'
    done
    printf '\n    }'
  done
  [ $first_curve -eq 1 ] || echo
  echo "  }"
  echo "}"
} >"$dir/results.json"
echo "written: $dir/results.json"

# ---- The plots ------------------------------------------------------------------------------
for entry in "${curves[@]}"; do
  IFS='|' read -r curve title xlabel ylabel logx <<<"$entry"
  files=("$data"/"$curve".*.dat)
  if [ ${#files[@]} -eq 0 ]; then
    echo "skipped: $curve.svg (no points: its program was not run or printed none)"
    continue
  fi
  if ! command -v gnuplot >/dev/null; then
    echo "skipped: $curve.svg (gnuplot is not installed; tools/bootstrap.sh installs it)"
    continue
  fi
  plot=""
  for f in $(printf '%s\n' "${files[@]}" | sort -t. -k2,2n); do
    sort -g -k1,1 "$f" >"$f.sorted"
    name=$(sed 's/"/\\"/g' "${f%.dat}.name")
    plot+="${plot:+, }\"$f.sorted\" using 1:2 with linespoints title \"$name\""
  done
  gnuplot <<EOF
set terminal svg size 800,500 dynamic enhanced font "sans,11"
set output "$dir/$curve.svg"
set title "$title" noenhanced
set xlabel "$xlabel" noenhanced
set ylabel "$ylabel" noenhanced
set key below noenhanced
set grid
$([ "$logx" = 1 ] && echo "set logscale x")
set yrange [0:*]
plot $plot
EOF
  echo "written: $dir/$curve.svg"
done
# ---- The anchors: each anchor row's median with the spread of its passes, and its goal ---------
anchors=$data/anchors.dat
awk -F'\t' '$8 == "anchor" { gsub(/"/, "'"'"'", $2); printf "%d\t%s\t%s\t%s\t%s\t%s\n", ++n, $3, $4, $5, ($6 == "-" ? "NaN" : $6), $2 }' \
  "$rows" >"$anchors"
if [ ! -s "$anchors" ]; then
  echo "skipped: anchors.svg (no results against an anchor)"
elif ! command -v gnuplot >/dev/null; then
  echo "skipped: anchors.svg (gnuplot is not installed; tools/bootstrap.sh installs it)"
else
  count=$(wc -l <"$anchors")
  gnuplot <<EOF
set terminal svg size 1300,$((140 + 22 * count)) dynamic enhanced font "sans,11"
set output "$dir/anchors.svg"
set datafile separator "\t"
set title "Measured / what a caller would use instead" noenhanced
set xlabel "ratio (log scale)" noenhanced
set key below noenhanced
set grid x
set logscale x
set yrange [$count + 1:0]
set ytics noenhanced
set lmargin 62
plot "$anchors" using 2:1:3:4:ytic(6) with xerrorbars pt 7 title "median, spread of the passes", \
     "$anchors" using 5:1 with points pt 2 ps 1.5 title "goal"
EOF
  echo "written: $dir/anchors.svg"
fi
rm -rf "$data" "$rows"
exit $status
