// The library's frame: the entry point, which records the default heap, and the constant empty strings.
#include "basekit_private.h"

namespace basekit {

const char kEmptyA[1] = "";
const wchar_t kEmptyW[1] = L"";

}  // namespace basekit

// The library refuses to load in a process without a default heap. Nothing is released at
// detach: the heap belongs to the process.
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  (void)hInstance;
  (void)lpReserved;
  if (dwReason == DLL_PROCESS_ATTACH) {
    basekit::hDefaultProcessHeap = GetProcessHeap();
    return basekit::hDefaultProcessHeap != nullptr;
  }
  return TRUE;
}
