/* The floor for Convbench's timed loop: a loop of the same shape, compiled as the program's
 * loop is (C, the same flags), that calls a never-inlined callee-cleans routine of three
 * arguments and stores its result. */
#include "floor_loop.h"

int FloorResults[TEST_RESULT_COUNT];

/* The same value as the program's routine; the empty asm keeps the routine from being taken
 * for one free of side effects, so that every call stays in the loop. */
__attribute__((noinline, aligned(64))) int __stdcall FloorCallee(int kind, int testNumber, unsigned iterations) {
  __asm__ volatile("");
  switch (kind) {
    case 1: return (int)(iterations + (unsigned)testNumber);
    case 2: return (int)(iterations - (unsigned)testNumber);
    default: return 0;
  }
}

__attribute__((noinline, aligned(64))) void __stdcall FloorLoop(int kind, int testNumber, unsigned iterations) {
  unsigned i;
  for (i = 0; i < iterations; ++i) FloorResults[i % TEST_RESULT_COUNT] = FloorCallee(kind, testNumber, iterations);
}
