// Chronale's frame: the entry point and the module state.
#include "chronale_private.h"

namespace chronale {

HMODULE hThisModule = nullptr;
HANDLE hDefaultProcessHeap = nullptr;
volatile LONG fErrorReported = 0;

}  // namespace chronale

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
