// Reclaimer32's entry point.
#include <windows.h>

#include "attach.h"

// Passes process attach and detach on to the library, where FALSE on attach makes the load fail;
// thread notifications just succeed.
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  (void)lpReserved;
  switch (dwReason) {
    case DLL_PROCESS_ATTACH:
      return reclaimer::AttachProcess(hInstance);
    case DLL_PROCESS_DETACH:
      return reclaimer::DetachProcess();
    default:
      return TRUE;
  }
}
