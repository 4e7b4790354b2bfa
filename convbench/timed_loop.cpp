#include "timed_loop.h"

// Visible outside this file, so that the optimiser must assume the callee reads it: every
// store stays, in order, one per call.
extern "C" {
int TestResults[kTestResultCount];
}

// noipa: never inlined, cloned or analysed across the call, so that no call is folded into a
// constant or hoisted out of the loop.
extern "C" __attribute__((noipa)) int __stdcall ComputeTestValue(int kind, int testNumber,
                                                                  unsigned iterations) {
  if (kind == 1) return (int)(iterations + (unsigned)testNumber);
  if (kind == 2) return (int)(iterations - (unsigned)testNumber);
  return 0;
}

extern "C" void __stdcall ClearTestResults(void) {
  for (unsigned i = 0; i < kTestResultCount; ++i) TestResults[i] = 0;
}

extern "C" __attribute__((noinline)) void __stdcall RunTestLoop(int kind, int testNumber,
                                                                unsigned iterations) {
  for (unsigned i = 0; i < iterations; ++i)
    TestResults[i % kTestResultCount] = ComputeTestValue(kind, testNumber, iterations);
}
