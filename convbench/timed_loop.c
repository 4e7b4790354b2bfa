#include "timed_loop.h"

/* Visible outside this file, so that the optimiser must assume the callee reads it: every
 * store stays, in order, one per call. */
int TestResults[TEST_RESULT_COUNT];

/* Never inlined, cloned or analysed across the call, so that no call is folded into a constant
 * or hoisted out of the loop: GCC's noipa says so; clang has no such attribute, and there the
 * empty asm (no instruction), which the caller must take for a read and write of any memory,
 * keeps each call in place. This routine and the loop start on 64-byte boundaries, as those of
 * the benchmark's floor do, so that comparing them compares no code placement. */
__attribute__((OPAQUE_CALLEE, aligned(64))) int __stdcall ComputeTestValue(int kind, int testNumber, unsigned iterations) {
  __asm__ volatile("" : : : "memory");
  switch (kind) {
    case 1: return (int)(iterations + (unsigned)testNumber);
    case 2: return (int)(iterations - (unsigned)testNumber);
    default: return 0;
  }
}

void __stdcall ClearTestResults(void) {
  unsigned i;
  for (i = 0; i < TEST_RESULT_COUNT; ++i) TestResults[i] = 0;
}

__attribute__((noinline, aligned(64))) void __stdcall RunTestLoop(int kind, int testNumber, unsigned iterations) {
  unsigned i;
  for (i = 0; i < iterations; ++i) TestResults[i % TEST_RESULT_COUNT] = ComputeTestValue(kind, testNumber, iterations);
}
