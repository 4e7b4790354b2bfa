// The timed loop of Convbench: the routine it calls and the array it fills. Kept apart from
// the printing so that the benchmark measures this very code.
#pragma once

#include <windows.h>

constexpr unsigned kTestResultCount = 1000;

extern "C" {
// Every result of the running test, at index (iteration mod 1000).
extern int TestResults[kTestResultCount];

// iterations + test number for kind 1, iterations - test number for kind 2, 0 otherwise.
int __stdcall ComputeTestValue(int kind, int testNumber, unsigned iterations);
// Sets every entry of TestResults to 0.
void __stdcall ClearTestResults(void);
// iterations calls of ComputeTestValue, each result stored in TestResults.
void __stdcall RunTestLoop(int kind, int testNumber, unsigned iterations);
}
