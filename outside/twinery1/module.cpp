// Twinery1's frame: the entry point and the module state.
#include "module.h"

namespace twinery {

HANDLE g_hDefaultHeap = nullptr;

}  // namespace twinery

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  (void)hInstance;
  (void)lpReserved;
  if (dwReason == DLL_PROCESS_ATTACH) {
    twinery::g_hDefaultHeap = GetProcessHeap();
    return twinery::g_hDefaultHeap != nullptr;
  }
  return TRUE;
}
