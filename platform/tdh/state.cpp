#include "tdh_private.h"

#include "test_knobs.h"

namespace tdhstandin {

KeptList keptList{};
SRWLOCK keptListLock = SRWLOCK_INIT;

namespace {

INIT_ONCE settingsOnce = INIT_ONCE_STATIC_INIT;
Settings settings{};

// The platform's own tdh.dll when this process does not run under Wine (ntdll has no
// wine_get_version); NULL under Wine.
HMODULE LoadPlatformTdh() {
  if constexpr (kTestKnobs) {
    if (!Knobs().strPlatform.empty()) return LoadLibraryW(Knobs().strPlatform.c_str());
  }
  HMODULE hNtdll = GetModuleHandleW(L"ntdll.dll");
  if (hNtdll == nullptr || GetProcAddress(hNtdll, "wine_get_version") != nullptr) return nullptr;
  wchar_t wszPath[MAX_PATH + 16];
  UINT cchDir = GetSystemDirectoryW(wszPath, MAX_PATH);
  if (cchDir == 0 || cchDir >= MAX_PATH) return nullptr;
  lstrcatW(wszPath, L"\\tdh.dll");
  return LoadLibraryExW(wszPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

BOOL CALLBACK Settle(PINIT_ONCE, PVOID, PVOID *) {
  HMODULE hPlatformTdh = LoadPlatformTdh();
  if (hPlatformTdh != nullptr) {
    settings.pfnPlatformEnumerate =
        (EnumerateProvidersFn)(void *)GetProcAddress(hPlatformTdh, "TdhEnumerateProviders");
  }
  settings.keys = PlatformProviderKeys();
  settings.bKeepLists = true;
  if constexpr (kTestKnobs) {
    const TestKnobs &knobs = Knobs();
    if (!knobs.strRoot.empty()) {
      settings.keys = ProviderKeys{HKEY_CURRENT_USER,
                                   {knobs.strRoot + L"\\Publishers", knobs.strRoot + L"\\MofProviders"}, {0, 1}};
    }
    settings.bKeepLists = knobs.bKeepLists;
  }
  return TRUE;
}

}  // namespace

const Settings &CurrentSettings() {
  InitOnceExecuteOnce(&settingsOnce, Settle, nullptr, nullptr);
  return settings;
}

}  // namespace tdhstandin

// Nothing to do at load; an unload (not the process's end) closes the kept list's watch.
BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID lpReserved) {
  if (dwReason == DLL_PROCESS_DETACH && lpReserved == nullptr) tdhstandin::ForgetKeptList();
  return TRUE;
}
