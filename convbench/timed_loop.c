#include "timed_loop.h"

/* Visible outside this file, so that the optimiser must assume the callee reads it: every
 * store stays, in order, one per call. */
int TestResults[TEST_RESULT_COUNT];

/* noipa: never inlined, cloned or analysed across the call, so that no call is folded into a
 * constant or hoisted out of the loop. This routine and the loop start on 64-byte boundaries,
 * as those of the benchmark's floor do, so that comparing them compares no code placement. */
__attribute__((noipa, aligned(64))) int __stdcall ComputeTestValue(int kind, int testNumber, unsigned iterations) {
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
