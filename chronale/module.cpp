// Chronale's frame: the entry point (the module state is in chronale_private.h).
#include "chronale_private.h"

// Stores the module handle on every notification; process attach also records the default
// heap and refuses the load without one.
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  (void)lpReserved;
  chronale::hThisModule = (HMODULE)hInstance;
  if (dwReason == DLL_PROCESS_ATTACH) {
    chronale::hDefaultProcessHeap = GetProcessHeap();
    return chronale::hDefaultProcessHeap != nullptr;
  }
  return TRUE;
}
