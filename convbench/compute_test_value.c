/* The routine Convbench's timed loop calls, in a file of its own: the loop's compiler sees no
 * more of it than its declaration, so it can neither fold the call nor move it out of the loop,
 * and the routine itself holds nothing but its arithmetic. It starts on a 64-byte boundary, as
 * the benchmark's callees do, so that comparing them compares no code placement. */
#include "timed_loop.h"

/* Both kinds the program runs are marked likely, so that each compiler lays out kind 1 with no
 * taken branch and kind 2 with one at most, and keeps every argument in a scratch register. */
__attribute__((OPAQUE_CALLEE, aligned(64))) int __stdcall ComputeTestValue(int kind, int testNumber, unsigned iterations) {
  if (__builtin_expect(kind == 1, 1)) return (int)(iterations + (unsigned)testNumber);
  if (__builtin_expect(kind == 2, 1)) return (int)(iterations - (unsigned)testNumber);
  return 0;
}
