// Module state of Twinery1: the process's default heap, and the build of the scans that this
// processor runs, both recorded at process attach.
#pragma once

#include <windows.h>

#include "kernels.h"
#include "last_error_keeper.h"

namespace twinery {

// Set once by DllMain, which refuses to load without it; every block this library hands out
// or takes over lives there.
extern HANDLE hDefaultProcessHeap;

// Set once by DllMain: the AVX2 build where the processor has AVX2 and the system keeps its
// registers, else the SSE2 build (kernels.h).
extern const Kernels* g_pKernels;

// Whether this processor and system can run the AVX2 build of the scans.
bool ProcessorHasAvx2();

}  // namespace twinery
