#include "tdh_private.h"

#include <new>

#include "test_knobs.h"

namespace tdhstandin {

KeptList keptList{};
SRWLOCK keptListLock = SRWLOCK_INIT;

namespace {

Settings *volatile pPublished = nullptr;  // the first call's settings to be published
bool bUnderWine = false;                  // settled at attach: ntdll has wine_get_version

// The platform's own tdh.dll from the system folder; NULL when it cannot be loaded.
HMODULE LoadPlatformTdh() {
  wchar_t wszPath[MAX_PATH + 16];
  UINT cchDir = GetSystemDirectoryW(wszPath, MAX_PATH);
  if (cchDir == 0 || cchDir >= MAX_PATH) return nullptr;
  lstrcatW(wszPath, L"\\tdh.dll");
  return LoadLibraryExW(wszPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// This call's own settings. Under Wine nothing here takes the loader lock; outside it the
// platform's routine must be loaded, which only a first call does.
Settings *NewSettings() {
  try {
    Settings *pSettings = new Settings{nullptr, nullptr, PlatformProviderKeys(), true};
    if constexpr (kTestKnobs) ApplyTestKnobs(*pSettings);
    if (pSettings->hPlatformTdh == nullptr && !bUnderWine) pSettings->hPlatformTdh = LoadPlatformTdh();
    if (pSettings->hPlatformTdh != nullptr) {
      pSettings->pfnPlatformEnumerate =
          (EnumerateProvidersFn)(void *)GetProcAddress(pSettings->hPlatformTdh, "TdhEnumerateProviders");
    }
    return pSettings;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

}  // namespace

// Calls that find nothing published each work out settings; the first to publish its own
// wins, and the others let go of theirs (the same, read from the same process).
const Settings *CurrentSettings() {
  Settings *pSettings = pPublished;
  if (pSettings != nullptr) return pSettings;
  pSettings = NewSettings();
  if (pSettings == nullptr) return nullptr;
  Settings *pEarlier = (Settings *)InterlockedCompareExchangePointer((void *volatile *)&pPublished, pSettings, nullptr);
  if (pEarlier == nullptr) return pSettings;
  if (pSettings->hPlatformTdh != nullptr) FreeLibrary(pSettings->hPlatformTdh);
  delete pSettings;
  return pEarlier;
}

}  // namespace tdhstandin

// At attach, with the loader lock held by this load, whether this is Wine: a look-up in a
// module that is always there, which loads nothing. An unload (not the process's end) lets go
// of the kept list and the settings; a platform tdh.dll stays loaded, as no DllMain may
// unload one.
BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID lpReserved) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    HMODULE hNtdll = GetModuleHandleW(L"ntdll.dll");
    tdhstandin::bUnderWine = hNtdll != nullptr && GetProcAddress(hNtdll, "wine_get_version") != nullptr;
  } else if (dwReason == DLL_PROCESS_DETACH && lpReserved == nullptr) {
    tdhstandin::ForgetKeptList();
    delete tdhstandin::pPublished;
    tdhstandin::pPublished = nullptr;
  }
  return TRUE;
}
