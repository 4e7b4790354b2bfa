/* The routine Convbench's timed loop calls, in a file of its own: the loop's compiler sees no
 * more of it than its declaration, so it can neither fold the call nor move it out of the loop,
 * and the routine itself holds nothing but its arithmetic. It starts on a 64-byte boundary, as
 * the benchmark's callees do, so that comparing them compares no code placement. */
#include "timed_loop.h"

__attribute__((OPAQUE_CALLEE, aligned(64))) int __stdcall ComputeTestValue(int kind, int testNumber, unsigned iterations) {
  /* Kind 2 adds the negated test number: one add on either path, one register to spare. */
  unsigned addend = (unsigned)testNumber;
  if (kind == 2)
    addend = 0u - addend;
  else if (kind != 1)
    return 0;
  return (int)(iterations + addend);
}
