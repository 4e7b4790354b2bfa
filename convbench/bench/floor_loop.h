/* The floor loop of the timed-loop benchmark. */
#ifndef CONVBENCH_FLOOR_LOOP_H
#define CONVBENCH_FLOOR_LOOP_H

#include "timed_loop.h"

#ifdef __cplusplus
extern "C" {
#endif

extern int FloorResults[TEST_RESULT_COUNT];
int __stdcall FloorCallee(int kind, int testNumber, unsigned iterations);
void __stdcall FloorLoop(int kind, int testNumber, unsigned iterations);

#ifdef __cplusplus
}
#endif

#endif /* CONVBENCH_FLOOR_LOOP_H */
