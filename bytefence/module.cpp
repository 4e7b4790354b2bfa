// Bytefence's frame: the entry point and the module state.
#include "module.h"

namespace bytefence {

HANDLE g_hDefaultHeap = nullptr;

}  // namespace bytefence

// The library refuses to load in a process without a default heap.
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  (void)hInstance;
  (void)lpReserved;
  if (dwReason == DLL_PROCESS_ATTACH) {
    bytefence::g_hDefaultHeap = GetProcessHeap();
    return bytefence::g_hDefaultHeap != nullptr;
  }
  return TRUE;
}
