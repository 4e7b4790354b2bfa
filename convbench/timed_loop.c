#include "timed_loop.h"

/* Visible outside this file, so that the optimiser must assume the callee reads it: every
 * store stays, in order, one per call. */
int TestResults[TEST_RESULT_COUNT];

/* ComputeTestValue lies in a file of its own (compute_test_value.c), so that the loop knows
 * nothing of it. The loop starts on a 64-byte boundary, as the benchmark's floor loops do. */

void __stdcall ClearTestResults(void) {
  unsigned i;
  for (i = 0; i < TEST_RESULT_COUNT; ++i) TestResults[i] = 0;
}

__attribute__((noinline, aligned(64))) void __stdcall RunTestLoop(int kind, int testNumber, unsigned iterations) {
  unsigned i, entry = 0; /* i mod TEST_RESULT_COUNT, kept without a division */
  for (i = 0; i < iterations; ++i) {
    TestResults[entry] = ComputeTestValue(kind, testNumber, iterations);
    entry = entry + 1 == TEST_RESULT_COUNT ? 0 : entry + 1;
  }
}
