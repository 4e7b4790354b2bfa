// Bytefence's frame: the entry point, which records the default heap.
#include "bytefence_private.h"

// The library refuses to load in a process without a default heap.
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  (void)hInstance;
  (void)lpReserved;
  if (dwReason == DLL_PROCESS_ATTACH) {
    bytefence::hDefaultProcessHeap = GetProcessHeap();
    return bytefence::hDefaultProcessHeap != nullptr;
  }
  return TRUE;
}
