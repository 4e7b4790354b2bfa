#include "nameplate32_private.h"

namespace nameplate {

const wchar_t kEmptyString[1] = {L'\0'};

}  // namespace nameplate

// Records the default heap and the library's own handle; refuses to load without a heap.
// Nothing is released at detach.
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  if (dwReason != DLL_PROCESS_ATTACH) return TRUE;
  nameplate::hDefaultProcessHeap = GetProcessHeap();
  if (nameplate::hDefaultProcessHeap == nullptr) return FALSE;
  nameplate::hThisModule = hInstance;
  return TRUE;
}
