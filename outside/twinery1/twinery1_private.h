// Module state of Twinery1: the process's default heap, and the build of the scans that this
// processor runs, both recorded at process attach.
#pragma once

#include <windows.h>

#include "kernels.h"
#include "last_error_keeper.h"

namespace twinery {

// Both are defined here, not only declared, so that every routine reads them straight from the
// library's data (a declaration alone makes clang read them through a pointer, as data another
// image might own).

// Set once by DllMain, which refuses to load without it; every block this library hands out
// or takes over lives there.
inline HANDLE hDefaultProcessHeap = nullptr;

// Set once by DllMain: KernelsForThisProcessor() (kernels.h).
inline const Kernels* g_pKernels = &sse2::kKernels;

// Whether this processor and system can run the AVX2 build of the scans.
bool ProcessorHasAvx2();

// The build of the scans that this DLL runs on this processor.
const Kernels* KernelsForThisProcessor();

}  // namespace twinery
