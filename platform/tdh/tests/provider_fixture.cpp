/*
 * Gives tests throwaway registry keys and environment variables that live as long as a C++ object.
 * ProviderSet creates both provider keys before it publishes their root in TDHSTANDIN_ROOT, and
 * withdraws the variable before deleting them. The variable is process-wide, so the set
 * constructed last is the one it names.
 */
#include "provider_fixture.h"

#include <cwchar>

namespace tdhfixture {

ProviderSet::ProviderSet() {
  static LONG lSerial = 0;
  // Zeroed and filled to one short of its size, since _snwprintf writes no NUL when it truncates.
  wchar_t wszRoot[128] = {};
  _snwprintf(wszRoot, ARRAYSIZE(wszRoot) - 1, L"Software\\DemoSystemTests\\tdh-%lu-%ld", GetCurrentProcessId(),
           InterlockedIncrement(&lSerial));
  strRoot_ = wszRoot;
  // An earlier process with the same id may have left its keys here.
  RegDeleteTreeW(HKEY_CURRENT_USER, strRoot_.c_str());
  for (const wchar_t *lpszSub : {L"\\Publishers", L"\\MofProviders"}) {
    HKEY hKey = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, (strRoot_ + lpszSub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &hKey, nullptr) == ERROR_SUCCESS)
      RegCloseKey(hKey);
  }
  SetEnvironmentVariableW(L"TDHSTANDIN_ROOT", strRoot_.c_str());
}

ProviderSet::~ProviderSet() {
  SetEnvironmentVariableW(L"TDHSTANDIN_ROOT", nullptr);
  RegDeleteTreeW(HKEY_CURRENT_USER, strRoot_.c_str());
}

// An existing key is opened, not refused, so adding the same GUID again renames the provider.
bool ProviderSet::Add(const std::wstring &strGuid, const std::wstring &strName, bool bMof) {
  std::wstring strKey = strRoot_ + (bMof ? L"\\MofProviders\\" : L"\\Publishers\\") + strGuid;
  HKEY hKey = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, strKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                      nullptr) != ERROR_SUCCESS)
    return false;
  // The size counts the NUL: "Alpha" is stored as 12 bytes.
  LONG lStatus = RegSetValueExW(hKey, nullptr, 0, REG_SZ, (const BYTE *)strName.c_str(),
                                (DWORD)((strName.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(hKey);
  return lStatus == ERROR_SUCCESS;
}

ScopedEnvironment::ScopedEnvironment(const wchar_t *lpszName, const std::wstring &strValue)
    : strName_(lpszName), bHadOld_(false) {
  wchar_t wszOld[512];
  DWORD cchOld = GetEnvironmentVariableW(lpszName, wszOld, ARRAYSIZE(wszOld));
  if (cchOld > 0 && cchOld < ARRAYSIZE(wszOld)) {
    strOld_.assign(wszOld, cchOld);
    bHadOld_ = true;
  }
  SetEnvironmentVariableW(lpszName, strValue.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
  SetEnvironmentVariableW(strName_.c_str(), bHadOld_ ? strOld_.c_str() : nullptr);
}

// NumberedGuid(0xA1, 1) gives {000000A1-0000-4000-8000-000000000001}; the upper-case hex matches
// what StringFromGUID2 prints.
std::wstring NumberedGuid(unsigned tag, unsigned number) {
  wchar_t wszGuid[64] = {};
  _snwprintf(wszGuid, ARRAYSIZE(wszGuid) - 1, L"{%08X-0000-4000-8000-%012X}", tag, number);
  return wszGuid;
}

}  // namespace tdhfixture
