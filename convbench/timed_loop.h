/* The timed loop of Convbench: the routine it calls and the array it fills. Kept apart from
 * the printing so that the benchmark and the tests run this very code. */
#ifndef CONVBENCH_TIMED_LOOP_H
#define CONVBENCH_TIMED_LOOP_H

#include <windows.h>

#define TEST_RESULT_COUNT 1000u

/* The attribute of a callee that its loop must call as written, once per iteration, should
 * the two ever be compiled together: GCC's noipa, clang's noinline. Each such callee also lies
 * in a file of its own. */
#if defined(__clang__)
#define OPAQUE_CALLEE noinline
#else
#define OPAQUE_CALLEE noipa
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Every result of the running test, at index (iteration mod 1000). */
extern int TestResults[TEST_RESULT_COUNT];

/* iterations + test number for kind 1, iterations - test number for kind 2, 0 otherwise. */
int __stdcall ComputeTestValue(int kind, int testNumber, unsigned iterations);
/* Sets every entry of TestResults to 0. */
void __stdcall ClearTestResults(void);
/* iterations calls of ComputeTestValue, each result stored in TestResults. */
void __stdcall RunTestLoop(int kind, int testNumber, unsigned iterations);

#ifdef __cplusplus
}
#endif

#endif /* CONVBENCH_TIMED_LOOP_H */
