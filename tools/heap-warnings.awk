# Reads the standard error of a test run under Wine's heap checking and prints every heap
# message that no test provoked on purpose; exits 1 when there is one.
#
# A test that provokes heap warnings on purpose wraps that code in a scope of
# testkit::ProvokedHeapWarnings, which prints "heapcheck: begin KIND" and "heapcheck: end KIND".
# Between the two, warnings of that kind are expected:
#   exhaustion   allocate_region: a request the heap cannot meet
#   bad-pointer  unsafe_block_from_ptr, heap_validate_ptr, and validate_used_block's "block
#                region not found" (Wine 10): a pointer that is no live block
# Every other heap message, and every "err:heap" one, is a finding.

{ sub(/\r$/, "") }
/^heapcheck: begin [a-z-]+$/ { open[$3]++; next }
/^heapcheck: end [a-z-]+$/   { if (open[$3] > 0) open[$3]--; next }

/[0-9a-f]+:(warn|err|fixme):heap:/ {
  kind = ""
  if ($0 ~ /:warn:heap:allocate_region /) kind = "exhaustion"
  else if ($0 ~ /:warn:heap:(unsafe_block_from_ptr|heap_validate_ptr) /) kind = "bad-pointer"
  else if ($0 ~ /:warn:heap:validate_used_block .*: block region not found\.?$/) kind = "bad-pointer"
  if (kind != "" && open[kind] > 0) next
  if (found++ == 0) print "heap-check: heap messages that no test provoked on purpose:"
  print "  " $0
}

END { exit found ? 1 : 0 }
