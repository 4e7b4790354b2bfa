/* The floor loops of the timed-loop benchmark. */
#ifndef CONVBENCH_FLOOR_LOOP_H
#define CONVBENCH_FLOOR_LOOP_H

#include "timed_loop.h"

#ifdef __cplusplus
extern "C" {
#endif

extern int FloorResults[TEST_RESULT_COUNT];
/* ComputeTestValue's arithmetic in the fewest instructions (floor_callee.c). */
int __stdcall PlainCallee(int kind, int testNumber, unsigned iterations);
/* iterations calls of PlainCallee, each result stored in FloorResults. */
void __stdcall PlainCalleeLoop(int kind, int testNumber, unsigned iterations);
int __stdcall ReturnOnlyCallee(int kind, int testNumber, unsigned iterations);
/* iterations calls of ReturnOnlyCallee, each result stored in FloorResults. */
void __stdcall ReturnOnlyLoop(int kind, int testNumber, unsigned iterations);
/* iterations stores of the test's value into FloorResults, no call. */
void __stdcall StoreOnlyLoop(int kind, int testNumber, unsigned iterations);

#ifdef __cplusplus
}
#endif

#endif /* CONVBENCH_FLOOR_LOOP_H */
