/* Floors for Convbench's timed loop: loops of its shape, compiled as the program's loop is (C,
 * the same flags), that each leave out part of its work.
 *   PlainCalleeLoop makes the same call and store, into the plainest callee of the same
 *                   arithmetic: what is left is the loop with the least its callee can do.
 *   ReturnOnlyLoop  makes the same call of three arguments and stores its result, but the
 *                   callee only returns: what is left of the loop is the call itself.
 *   StoreOnlyLoop   makes no call: it stores the value into the same entry. */
#include "floor_loop.h"

int FloorResults[TEST_RESULT_COUNT];

/* The callees lie in a file of their own (floor_callee.c), so that these loops know nothing of
 * them. */

__attribute__((noinline, aligned(64))) void __stdcall PlainCalleeLoop(int kind, int testNumber, unsigned iterations) {
  unsigned i, entry = 0;
  for (i = 0; i < iterations; ++i) {
    FloorResults[entry] = PlainCallee(kind, testNumber, iterations);
    entry = entry + 1 == TEST_RESULT_COUNT ? 0 : entry + 1;
  }
}

__attribute__((noinline, aligned(64))) void __stdcall ReturnOnlyLoop(int kind, int testNumber, unsigned iterations) {
  unsigned i, entry = 0;
  for (i = 0; i < iterations; ++i) {
    FloorResults[entry] = ReturnOnlyCallee(kind, testNumber, iterations);
    entry = entry + 1 == TEST_RESULT_COUNT ? 0 : entry + 1;
  }
}

/* The empty asm with its memory clobber keeps one store per iteration, in order: the loop is
 * neither vectorised nor cut down to the last 1000 iterations. */
__attribute__((noinline, aligned(64))) void __stdcall StoreOnlyLoop(int kind, int testNumber, unsigned iterations) {
  unsigned i, entry = 0;
  int value = kind == 1 ? (int)(iterations + (unsigned)testNumber) : (int)(iterations - (unsigned)testNumber);
  for (i = 0; i < iterations; ++i) {
    FloorResults[entry] = value;
    __asm__ volatile("" : : : "memory");
    entry = entry + 1 == TEST_RESULT_COUNT ? 0 : entry + 1;
  }
}
