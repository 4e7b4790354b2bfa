// The test build's knobs (see the README's table).
#include "test_knobs.h"

namespace tdhstandin {
namespace {

// The value of an environment variable of the process, empty when it is not set.
std::wstring Environment(const wchar_t *lpszName) {
  wchar_t wszValue[512];
  DWORD cchValue = GetEnvironmentVariableW(lpszName, wszValue, ARRAYSIZE(wszValue));
  if (cchValue == 0 || cchValue >= ARRAYSIZE(wszValue)) return std::wstring();
  return std::wstring(wszValue, cchValue);
}

}  // namespace

void ApplyTestKnobs(Settings &settings) {
  std::wstring strRoot = Environment(L"TDHSTANDIN_ROOT");
  if (!strRoot.empty())
    settings.keys = ProviderKeys{HKEY_CURRENT_USER, {strRoot + L"\\Publishers", strRoot + L"\\MofProviders"}, {0, 1}};
  settings.bKeepLists = Environment(L"TDHSTANDIN_CACHE") != L"0";
  std::wstring strPlatform = Environment(L"TDHSTANDIN_PLATFORM");
  if (!strPlatform.empty()) settings.hPlatformTdh = LoadLibraryW(strPlatform.c_str());
}

}  // namespace tdhstandin
