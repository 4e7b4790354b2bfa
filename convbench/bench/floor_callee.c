/* The callee of ReturnOnlyLoop (floor_loop.c), in a file of its own: the loop's compiler sees
 * no more of it than its declaration, so the call stays, with its three arguments pushed, and
 * nothing of what the callee does (or leaves unused) is assumed at the call. GCC's noipa says
 * the same; clang has no such attribute, and would otherwise leave out the pushes of
 * arguments it sees unused. It starts on a 64-byte boundary, as ComputeTestValue does. */
#include "floor_loop.h"

__attribute__((OPAQUE_CALLEE, aligned(64))) int __stdcall ReturnOnlyCallee(int kind, int testNumber, unsigned iterations) {
  (void)kind;
  (void)testNumber;
  (void)iterations;
  return 0;
}
