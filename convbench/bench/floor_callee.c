/* The callees of the floor loops (floor_loop.c), in a file of their own: the loops' compiler
 * sees no more of them than their declarations, so the call stays, with its three arguments pushed, and
 * nothing of what the callee does (or leaves unused) is assumed at the call. GCC's noipa says
 * the same; clang has no such attribute, and would otherwise leave out the pushes of
 * arguments it sees unused. Each starts on a 64-byte boundary, as ComputeTestValue does. */
#include "floor_loop.h"

__attribute__((OPAQUE_CALLEE, aligned(64))) int __stdcall ReturnOnlyCallee(int kind, int testNumber, unsigned iterations) {
  (void)kind;
  (void)testNumber;
  (void)iterations;
  return 0;
}

/* The plainest callee of ComputeTestValue's arithmetic, written out so that no compiler's
 * choices enter it: the kind compared in place, then one load and one add or subtraction. */
__asm__(".text\n"
        ".p2align 6\n"
        ".globl _PlainCallee@12\n"
        "_PlainCallee@12:\n"
        "  cmpl $1, 4(%esp)\n"
        "  jne 1f\n"
        "  movl 12(%esp), %eax\n"
        "  addl 8(%esp), %eax\n"
        "  ret $12\n"
        "1:\n"
        "  cmpl $2, 4(%esp)\n"
        "  jne 2f\n"
        "  movl 12(%esp), %eax\n"
        "  subl 8(%esp), %eax\n"
        "  ret $12\n"
        "2:\n"
        "  xorl %eax, %eax\n"
        "  ret $12\n");
