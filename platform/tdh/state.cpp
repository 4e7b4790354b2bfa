#include "tdh_private.h"

namespace tdhstandin {

EnumerateProvidersFn pfnPlatformEnumerate = nullptr;
volatile LONG lGrowCallCount = 0;
KeptList keptList{};
SRWLOCK keptListLock = SRWLOCK_INIT;

void FindPlatformRoutine() {
  HMODULE hNtdll = GetModuleHandleW(L"ntdll.dll");
  if (hNtdll == nullptr || GetProcAddress(hNtdll, "wine_get_version") != nullptr) return;

  wchar_t wszPath[MAX_PATH + 16];
  UINT cchDir = GetSystemDirectoryW(wszPath, MAX_PATH);
  if (cchDir == 0 || cchDir >= MAX_PATH) return;
  lstrcatW(wszPath, L"\\tdh.dll");
  HMODULE hPlatformTdh = LoadLibraryExW(wszPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (hPlatformTdh == nullptr) return;
  pfnPlatformEnumerate =
      (EnumerateProvidersFn)(void *)GetProcAddress(hPlatformTdh, "TdhEnumerateProviders");
}

}  // namespace tdhstandin

BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID) {
  if (dwReason == DLL_PROCESS_ATTACH) tdhstandin::FindPlatformRoutine();
  return TRUE;
}
