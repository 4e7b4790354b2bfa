#!/usr/bin/env bash
# The heap-checking pass's filter (tools/heap-warnings.awk) on logs of known shape: what a
# scope allows, and everything it must still report.
set -u
filter=$(dirname "$0")/../heap-warnings.awk
failures=0

# expect RC NAME LOG: the filter exits with RC on LOG.
expect() {
  local want=$1 name=$2 log=$3 got
  printf '%s' "$log" | awk -f "$filter" >/dev/null
  got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $name: exit $got, want $want"
    failures=$((failures + 1))
  fi
}

exhaust='0123:warn:heap:allocate_region Could not allocate 0x10010000 bytes, status 0xc0000017'
align='0123:warn:heap:unsafe_block_from_ptr heap 00140000, block 005C7054: invalid ptr alignment'
region='0123:warn:heap:heap_validate_ptr heap 00140000, ptr 005CE150: block region not found'
tail='0123:err:heap:validate_used_block heap 00140000, block 005CE150: invalid block tail'
# Wine 10 reports a pointer that is no block of the heap at this level and place.
unfound='0123:warn:heap:validate_used_block heap 00140000, ptr 005CE150: block region not found.'
header='0123:warn:heap:validate_used_block heap 00140000, block 005CE150: invalid block header'

expect 0 "no heap message" $'[ RUN      ] A.B\n[       OK ] A.B\n'
expect 0 "exhaustion inside its scope" $'heapcheck: begin exhaustion\n'"$exhaust"$'\nheapcheck: end exhaustion\n'
expect 0 "bad pointers inside their scope, CR line ends" $'heapcheck: begin bad-pointer\r\n'"$align"$'\r\n'"$region"$'\r\nheapcheck: end bad-pointer\r\n'
expect 0 "an unfound block region (Wine 10) inside its scope" $'heapcheck: begin bad-pointer\n'"$unfound"$'\nheapcheck: end bad-pointer\n'
expect 1 "an unfound block region without a scope" "$unfound"$'\n'
expect 1 "another block check inside the bad-pointer scope" $'heapcheck: begin bad-pointer\n'"$header"$'\nheapcheck: end bad-pointer\n'
expect 1 "exhaustion without a scope" "$exhaust"$'\n'
expect 1 "exhaustion after its scope ended" $'heapcheck: begin exhaustion\nheapcheck: end exhaustion\n'"$exhaust"$'\n'
expect 1 "a bad pointer inside an exhaustion scope" $'heapcheck: begin exhaustion\n'"$align"$'\nheapcheck: end exhaustion\n'
expect 1 "an error inside both scopes" $'heapcheck: begin exhaustion\nheapcheck: begin bad-pointer\n'"$tail"$'\n'
expect 0 "nested scopes of one kind" $'heapcheck: begin bad-pointer\nheapcheck: begin bad-pointer\nheapcheck: end bad-pointer\n'"$align"$'\nheapcheck: end bad-pointer\n'
expect 1 "a message after other text on its line" "partial output$exhaust"$'\n'
expect 1 "a marker inside other text opens nothing" $'text heapcheck: begin exhaustion\n'"$exhaust"$'\n'

report=$(printf '%s\n' "$align" | awk -f "$filter")
case "$report" in
  *"invalid ptr alignment"*) ;;
  *) echo "FAIL: the report does not quote the message: $report"; failures=$((failures + 1)) ;;
esac

[ "$failures" -eq 0 ] && echo "heap-warnings filter: all cases pass"
exit $((failures != 0))
