#!/usr/bin/env bash
# Reads the built program's code: the timed loop makes exactly one call of ComputeTestValue
# and one store into TestResults per iteration, and between the two clock readings of a test
# the only call is the one into the loop.
#   check_timed_loop.sh OBJDUMP Convbench.exe
set -euo pipefail
objdump=$1
program=$2
listing=$("$objdump" -d --no-show-raw-insn "$program")

# The instructions of one routine, from its label to the next blank line.
routine() { awk -v label="<$1>:" 'index($0, label) { on = 1; next } on && /^$/ { exit } on' <<<"$listing"; }

fail() { echo "FAIL: $*" >&2; exit 1; }

loop=$(routine '_RunTestLoop@12')
[ -n "$loop" ] || fail "no routine _RunTestLoop@12 in $program"

# Addresses of the listing's lines ("  4015f0:\tmov ..."), as numbers.
address() { local a=${1%%:*}; echo $((16#${a// /})); }

# The loop: the one backward jump; its body runs from the jump's target to the jump.
body_start=0 body_end=0 backward=0
while IFS=$'\t' read -r where insn _; do
  [[ $insn =~ ^j[a-z]+\ +([0-9a-f]+) ]] || continue
  here=$(address "$where") there=$((16#${BASH_REMATCH[1]}))
  if [ "$there" -lt "$here" ]; then backward=$((backward + 1)) body_start=$there body_end=$here; fi
done <<<"$loop"
[ "$backward" -eq 1 ] || fail "the loop routine has $backward backward jumps, not 1"

body=$(while IFS= read -r line; do
  a=$(address "$line")
  if [ "$a" -ge "$body_start" ] && [ "$a" -le "$body_end" ]; then echo "$line"; fi
done <<<"$loop")
echo "$body"

calls=$(grep -c $'\tcall' <<<"$body" || true)
[ "$calls" -eq 1 ] || fail "the loop body makes $calls calls, not 1"
grep $'\tcall' <<<"$body" | grep -q '<_ComputeTestValue@12>' || fail "the loop's call is not ComputeTestValue"
# Stores to memory other than the argument slots on the stack: the result into TestResults.
stores=$(grep -E $'\tmov[l]? +%e[a-z]+,[^%]*\\(' <<<"$body" | grep -vc '(%esp)\|(%esp,\|(%ebp)' || true)
[ "$stores" -eq 1 ] || fail "the loop body stores $stores results, not 1"
grep -q '<_ComputeTestValue@12>:' <<<"$listing" || fail "ComputeTestValue is not a routine of its own"

# TimedTest: the calls between the two clock readings. The heading is flushed before the
# first reading and the first time stamp is formatted after the second one; in between,
# the clock is called through its import slot (directly, or through a register loaded from
# it) and the only other call is the one into the loop.
timed=$(routine "$(grep -o '<[^>]*TimedTest[^>]*>:' <<<"$listing" | head -1 | tr -d '<>:')")
[ -n "$timed" ] || fail "no routine TimedTest in $program"
nm=${objdump%objdump}nm
slot=$("$nm" "$program" | awk '$3 == "__imp__GetLocalTime@4" { sub(/^0+/, "", $1); print $1 }')
[ -n "$slot" ] || fail "the program does not import GetLocalTime"
region=$(awk '/\tcall.*<_NMPL_FormatSystemTime@8>/ { exit } on; /\tcall.*<_WideOutFlush>/ { on = 1 }' <<<"$timed")
echo "$region"
calls=$(grep $'\tcall' <<<"$region" | sed -E 's/^[^\t]*\t//; s/ +/ /g')
grep -q "0x$slot" <<<"$region" || fail "the clock is not read through GetLocalTime's import slot 0x$slot"
expected_calls=$(printf '%s\n' 'CLOCK' 'call <_RunTestLoop@12>' 'CLOCK')
shape=$(sed -E "s/^call \*(%e[a-z]+|0x$slot)\$/CLOCK/; s/^call [0-9a-f]+ /call /" <<<"$calls")
clocks=$(grep -cx CLOCK <<<"$shape" || true)
[ "$clocks" -eq 2 ] || fail "TimedTest reads the clock $clocks times, not 2: $(tr '\n' ';' <<<"$calls")"
# From the first reading to the second (what follows the second may come in either order).
shape=$(awk '/^CLOCK$/ { n++ } n { print } n == 2 { exit }' <<<"$shape")
[ "$shape" = "$expected_calls" ] || fail "between the clock readings TimedTest calls: $(tr '\n' ';' <<<"$calls")"
echo "PASS: one call and one store per iteration; only the loop between the clock readings"
