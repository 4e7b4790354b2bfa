// The library's frame: the entry point and the module state.
#include "module.h"

namespace basekit {

HANDLE g_hDefaultHeap = nullptr;

const char kEmptyA[1] = "";
const wchar_t kEmptyW[1] = L"";

}  // namespace basekit

// The library refuses to load in a process without a default heap. Nothing is released at
// detach: the heap belongs to the process.
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  (void)hInstance;
  (void)lpReserved;
  if (dwReason == DLL_PROCESS_ATTACH) {
    basekit::g_hDefaultHeap = GetProcessHeap();
    return basekit::g_hDefaultHeap != nullptr;
  }
  return TRUE;
}
