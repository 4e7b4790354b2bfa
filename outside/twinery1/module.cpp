// Twinery1's frame: the entry point and the module state.
#include "twinery1_private.h"

#include <cpuid.h>

namespace twinery {

bool ProcessorHasAvx2() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const unsigned kOsXsave = 1u << 27, kAvx = 1u << 28;
  if ((ecx & (kOsXsave | kAvx)) != (kOsXsave | kAvx)) return false;
  // The system saves the SSE and AVX registers (XCR0 bits 1 and 2) across thread switches.
  unsigned xcr0Low, xcr0High;
  __asm__ volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  if ((xcr0Low & 6) != 6) return false;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  return (ebx & (1u << 5)) != 0;
}

// The build of the scans for this processor: the AVX2 build where the processor has AVX2 and
// the system keeps its registers, else the SSE2 build. A variant of the DLL names one build
// for every processor (TWINERY1_KERNELS, that build's namespace).
const Kernels* KernelsForThisProcessor() {
#if defined(TWINERY1_KERNELS)
  return &TWINERY1_KERNELS::kKernels;
#else
  return ProcessorHasAvx2() ? &avx2::kKernels : &sse2::kKernels;
#endif
}

}  // namespace twinery

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  (void)hInstance;
  (void)lpReserved;
  if (dwReason == DLL_PROCESS_ATTACH) {
    twinery::g_pKernels = twinery::KernelsForThisProcessor();
    twinery::hDefaultProcessHeap = GetProcessHeap();
    return twinery::hDefaultProcessHeap != nullptr;
  }
  return TRUE;
}
