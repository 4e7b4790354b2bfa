#!/usr/bin/env bash
# The benchmark report, on fixed outputs of made-up programs (fixtures/*.out) and through
# run-benchmarks.sh with a stand-in for Wine: the table, results.json, the plots, the skipped
# plot, malformed lines, a failing program, the choice of one program by name and two builds
# side by side.
#   bench_report_test.sh TOOLS_DIR FIXTURES_DIR
set -uo pipefail
tools=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_same() {  # what, expected file, actual file
  if ! diff -u "$2" "$3"; then fail "$1 differs from the expected text"; fi
}

# ---- Two programs: a CRLF output and an LF one, points of two curves, none of the third ----
run=$work/two
mkdir -p "$run"
cp "$fixtures"/alpha_bench.out "$fixtures"/beta_bench.out "$run"/
echo stale >"$run"/provenum_providers.svg  # left by an earlier run that had Provenum's points
"$tools"/bench-report.sh "$run" >"$work/two.txt" 2>"$work/two.err"
rc=$?
[ $rc -eq 0 ] || fail "two programs: exit status $rc, not 0"
[ ! -s "$work/two.err" ] || fail "two programs: unexpected errors: $(cat "$work/two.err")"
cat >"$work/two.expected" <<EOF
== results
measure                  median  spread (passes)   goal      vs      met
Alpha call / floor        1.250  1.100 .. 1.400    <= 1.500  floor   met
Alpha copy / floor        2.000  1.900 .. 2.300    <= 1.150  floor   not met
Alpha floor no faster     1.000  0.900 .. 1.050    <= 1.150  floor   INVALID: the floor is not faster
Alpha / anchor            0.400  0.300 .. 0.600    <= 0.500  anchor  met
Beta "stamp" / render     1.032  0.980 .. 1.090    -         -       no goal
Beta "call" / platform    7.500  7.000 .. 8.000    -         anchor  no goal
Beta same work            0.950  0.900 .. 1.000    <= 1.050  same    met
written: $run/results.json
written: $run/chronale_repetitions.svg
written: $run/reclaimer_sweep.svg
skipped: provenum_providers.svg (no points: its program was not run or printed none)
written: $run/anchors.svg
EOF
expect_same "the report of two programs" "$work/two.expected" "$work/two.txt"
expect_same "results.json" "$fixtures"/results.expected.json "$run"/results.json
if command -v jq >/dev/null; then
  jq . "$run"/results.json >/dev/null || fail "results.json is not valid JSON"
fi
[ ! -e "$run"/provenum_providers.svg ] || fail "the stale plot of a curve without points is still there"
for curve in chronale_repetitions reclaimer_sweep; do
  svg=$run/$curve.svg
  [ -s "$svg" ] || { fail "$curve.svg was not drawn"; continue; }
  grep -q '<svg' "$svg" || fail "$curve.svg is no SVG"
done
for name in 'default heap' 'local memory' 'live slots' 'ns per slot'; do
  grep -q ">$name<" "$run"/reclaimer_sweep.svg || fail "reclaimer_sweep.svg does not show \"$name\""
done
for name in 'Alpha / anchor' "Beta 'call' / platform" 'goal'; do
  grep -q ">$name<" "$run"/anchors.svg || fail "anchors.svg does not show \"$name\""
done
! grep -q 'Alpha call / floor' "$run"/anchors.svg || fail "anchors.svg shows a row against a floor"
for name in 'chronale' 'platform pair' 'repetitions of the sample template'; do
  grep -q ">$name<" "$run"/chronale_repetitions.svg || fail "chronale_repetitions.svg does not show \"$name\""
done
leftovers=$(ls "$run" | grep -Ev '\.(out|svg|json)$')
[ -z "$leftovers" ] || fail "working files left behind: $leftovers"

# ---- Malformed lines: named on stderr, exit status 1, the good lines still reported --------
run=$work/broken
mkdir -p "$run"
cp "$fixtures"/broken_bench.out "$run"/
"$tools"/bench-report.sh "$run" >"$work/broken.txt" 2>"$work/broken.err"
rc=$?
[ $rc -eq 1 ] || fail "malformed lines: exit status $rc, not 1"
grep -q 'broken_bench.out, line 1: a RESULT line has 8 fields, or 9 with the time' "$work/broken.err" || fail "the short RESULT line is not reported: $(cat "$work/broken.err")"
grep -q 'broken_bench.out, line 2: x and y are numbers' "$work/broken.err" || fail "the POINT line without a number is not reported: $(cat "$work/broken.err")"
grep -q 'broken_bench.out, line 3: the verdict is not that of the median' "$work/broken.err" || fail "a verdict that the median contradicts is not reported: $(cat "$work/broken.err")"
! grep -q '^Claimed ' "$work/broken.txt" || fail "a result with a contradicted verdict reached the table"
grep -q 'broken_bench.out, line 4: a ratio is against a floor, the same work, an anchor or -' "$work/broken.err" || fail "an unknown basis is not reported: $(cat "$work/broken.err")"
grep -q 'broken_bench.out, line 5: the time is a positive number' "$work/broken.err" || fail "a time that is no number is not reported: $(cat "$work/broken.err")"
grep -q '^Still counted .* met$' "$work/broken.txt" || fail "the good line after the bad ones is missing from the table"
grep -q '^skipped: reclaimer_sweep.svg' "$work/broken.txt" || fail "a curve whose only point was malformed is not skipped"

# ---- No output at all: an empty table and an empty JSON, every plot skipped ---------------
run=$work/empty
mkdir -p "$run"
"$tools"/bench-report.sh "$run" >"$work/empty.txt" 2>&1 || fail "an empty run: exit status $?, not 0"
grep -qx '(no results)' "$work/empty.txt" || fail "an empty run does not say it has no results"
[ "$(grep -c '^skipped: ' "$work/empty.txt")" -eq 4 ] || fail "an empty run does not skip all four plots"
[ "$(tr -d ' \n' <"$run"/results.json)" = '{"results":[],"curves":{}}' ] || fail "the empty results.json is $(cat "$run"/results.json)"

# ---- run-benchmarks.sh, with a stand-in for Wine that prints a fixture --------------------
build=$work/build
mkdir -p "$build/bin"
cp "$fixtures"/alpha_bench.out "$build/bin/alpha_bench.exe"
cp "$fixtures"/beta_bench.out "$build/bin/beta_bench.exe"
printf 'gamma started\r\n' >"$build/bin/gamma_bench.exe"
cat >"$build/wine-run" <<'EOF'
#!/usr/bin/env bash
cat "$1"
[ "$1" != gamma_bench.exe ] || exit 3
EOF
chmod +x "$build/wine-run"

"$tools"/run-benchmarks.sh "$build" alpha_bench >"$work/one.txt" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "one program by name: exit status $rc, not 0"
grep -q '^== alpha_bench$' "$work/one.txt" || fail "alpha_bench did not run"
! grep -q 'beta\|gamma' "$work/one.txt" || fail "programs not named were run: $(cat "$work/one.txt")"
grep -q $'^alpha: 20000 iterations per pass$' "$work/one.txt" || fail "the program's own text is not shown (without CR)"
! grep -q $'^RESULT\t\|^POINT\t' "$work/one.txt" || fail "RESULT and POINT lines are shown with the program's text"
cmp -s "$fixtures"/alpha_bench.out "$build/bench/alpha_bench.out" || fail "the program's whole output is not kept"
[ "$(grep -c '^Alpha ' "$work/one.txt")" -eq 4 ] || fail "the table does not hold alpha's four results"

echo 'RESULT	Old / floor	1.000	1.000	1.000	-	no goal	-' >"$build/bench/old_bench.out"  # an earlier run's
"$tools"/run-benchmarks.sh "$build" >"$work/all.txt" 2>&1
rc=$?
[ $rc -eq 1 ] || fail "a failing program: exit status $rc, not 1"
grep -q '^gamma_bench failed: exit code 3$' "$work/all.txt" || fail "the failing program is not named"
grep -q '^failed: gamma_bench' "$work/all.txt" || fail "the run's end does not name the failed program"
grep -q '^Beta "stamp" / render ' "$work/all.txt" || fail "the table lacks the results of the programs that ran"
! grep -q '^Old / floor' "$work/all.txt" || fail "an earlier run's output reached the table"

# ---- Two builds: programs take turns, each build's table, then both side by side ----------
other=$work/other
mkdir -p "$other/bin"
sed -e 's/^RESULT\tAlpha call \/ floor\t1\.250/RESULT\tAlpha call \/ floor\t1.450/' -e 's/\t52\.5\r$/\t57.75\r/' \
  "$fixtures"/alpha_bench.out >"$other/bin/alpha_bench.exe"
cp "$build/wine-run" "$other/wine-run"
"$tools"/run-benchmarks.sh "$build" "$other" alpha_bench >"$work/both.txt" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "two builds: exit status $rc, not 0"
[ "$(grep -c '^== alpha_bench (' "$work/both.txt")" -eq 2 ] || fail "alpha_bench did not run once per build: $(cat "$work/both.txt")"
[ -s "$other/bench/alpha_bench.out" ] || fail "the second build's output is not kept in its own folder"
row=$(grep '^Alpha call / floor ' "$work/both.txt" | tail -n 1)
[[ $row =~ 1\.250\ met\ +1\.450\ met\ +1\.100\ +1\.160$ ]] ||
  fail "the side-by-side row is '$row', not both medians, verdicts, the ratio of the measured code's times and that of the medians"
row=$(grep '^Alpha copy / floor ' "$work/both.txt" | tail -n 1)
[[ $row =~ 2\.000\ NOT\ MET\ +2\.000\ NOT\ MET\ +-\ +1\.000$ ]] ||
  fail "the side-by-side row without times is '$row', not the ratio of the medians alone"
row=$(grep '^Alpha floor no faster ' "$work/both.txt" | tail -n 1)
[[ $row =~ 1\.000\ INVALID\ +1\.000\ INVALID\ +-\ +1\.000$ ]] || fail "the side-by-side row of a floor no faster is '$row'"

# ---- A build on Wine 8 and again on Wine 10: each run's folder, a column per runtime -------
cat >"$other/wine-run" <<'EOF'
#!/usr/bin/env bash
if [ "${SYSTEM_WINE:-8}" = 10 ]; then sed -e 's/^\(RESULT\tAlpha call \/ floor\t\)1\.450/\11.305/' -e 's/\t57\.75\r$/\t51.975\r/' "$1"; else cat "$1"; fi
EOF
rm -rf "$other/bench" "$other/bench-wine10"
SYSTEM_WINE=10 "$tools"/run-benchmarks.sh "$other" --wine10 "$other" alpha_bench >"$work/runtimes.txt" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "one build on both runtimes: exit status $rc, not 0"
grep -q $'^RESULT\tAlpha call / floor\t1\\.450' "$other/bench/alpha_bench.out" ||
  fail "the Wine 8 run's output is not in bench/ (or it ran on Wine 10)"
grep -q $'^RESULT\tAlpha call / floor\t1\\.305' "$other/bench-wine10/alpha_bench.out" ||
  fail "the Wine 10 run's output is not in bench-wine10/ (or it ran on Wine 8)"
row=$(grep '^Alpha call / floor ' "$work/runtimes.txt" | tail -n 1)
[[ $row =~ 1\.450\ met\ +1\.305\ met\ +0\.900\ +0\.900$ ]] ||
  fail "the runtimes' side-by-side row is '$row', not both medians, verdicts and their ratio"
grep '^measure ' "$work/runtimes.txt" | tail -n 1 | grep -q -- '-wine10' ||
  fail "the Wine 10 column is not named as such"

[ $failures -eq 0 ] && echo "PASS: bench report" || exit 1
