#include "provider_list.h"

#include "state.h"

#include <objbase.h>

#include <cwchar>
#include <cwctype>

namespace tdhstandin {
namespace {

const wchar_t kManifestKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WINEVT\\Publishers";
const wchar_t kMofKey[] = L"SOFTWARE\\DemoSystem\\TdhStandIn\\MofProviders";

// The value of an environment variable of the process, empty when it is not set.
std::wstring Environment(const wchar_t *lpszName) {
  wchar_t wszValue[512];
  DWORD cchValue = GetEnvironmentVariableW(lpszName, wszValue, ARRAYSIZE(wszValue));
  if (cchValue == 0 || cchValue >= ARRAYSIZE(wszValue)) return std::wstring();
  return std::wstring(wszValue, cchValue);
}

// Reads "123" or "0x7B"; FALSE for anything else.
BOOL ParseNumber(const std::wstring &strText, ULONG *lpValue) {
  if (strText.empty()) return FALSE;
  wchar_t *lpEnd = nullptr;
  BOOL bHex = strText.size() > 2 && strText[0] == L'0' && towlower(strText[1]) == L'x';
  unsigned long ulValue = wcstoul(strText.c_str() + (bHex ? 2 : 0), &lpEnd, bHex ? 16 : 10);
  if (lpEnd == nullptr || *lpEnd != 0) return FALSE;
  *lpValue = ulValue;
  return TRUE;
}

// The default value of a subkey as a string; empty when it is missing or not a string.
std::wstring DefaultValue(HKEY hKey) {
  DWORD dwType = 0;
  DWORD cbData = 0;
  if (RegQueryValueExW(hKey, nullptr, nullptr, &dwType, nullptr, &cbData) != ERROR_SUCCESS ||
      (dwType != REG_SZ && dwType != REG_EXPAND_SZ) || cbData < sizeof(wchar_t)) {
    return std::wstring();
  }
  std::wstring strValue(cbData / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(hKey, nullptr, nullptr, &dwType, (BYTE *)&strValue[0], &cbData) != ERROR_SUCCESS) {
    return std::wstring();
  }
  strValue.resize(wcsnlen(strValue.c_str(), strValue.size()));
  return strValue;
}

// One provider per subkey of hRoot\lpszPath whose name is a braced GUID.
void AddProvidersOfKey(HKEY hRoot, const std::wstring &strPath, ULONG schemaSource,
                       std::vector<Provider> &providers) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(hRoot, strPath.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return;
  for (DWORD dwIndex = 0;; ++dwIndex) {
    wchar_t wszName[256];
    DWORD cchName = ARRAYSIZE(wszName);
    LONG lStatus = RegEnumKeyExW(hKey, dwIndex, wszName, &cchName, nullptr, nullptr, nullptr, nullptr);
    if (lStatus == ERROR_MORE_DATA) continue;
    if (lStatus != ERROR_SUCCESS) break;
    Provider provider{};
    if (wszName[0] != L'{' || FAILED(IIDFromString(wszName, &provider.guid))) continue;
    provider.schemaSource = schemaSource;
    HKEY hProvider = nullptr;
    if (RegOpenKeyExW(hKey, wszName, 0, KEY_READ, &hProvider) == ERROR_SUCCESS) {
      provider.name = DefaultValue(hProvider);
      RegCloseKey(hProvider);
    }
    providers.push_back(provider);
  }
  RegCloseKey(hKey);
}

// Calls made while TDHSTANDIN_GROW is set, counted from 1; 0 while it is not set.
void AddGrownProviders(std::vector<Provider> &providers) {
  ULONG ulGrowCalls = 0;
  if (!ParseNumber(Environment(L"TDHSTANDIN_GROW"), &ulGrowCalls)) {
    InterlockedExchange(&lGrowCallCount, 0);
    return;
  }
  ULONG ulCallNumber = (ULONG)InterlockedIncrement(&lGrowCallCount);
  ULONG ulExtra = ulCallNumber - 1 < ulGrowCalls ? ulCallNumber - 1 : ulGrowCalls;
  for (ULONG k = 1; k <= ulExtra; ++k) {
    Provider provider{};
    provider.guid.Data4[7] = (BYTE)k;
    provider.guid.Data4[6] = (BYTE)(k >> 8);
    provider.name = L"Grown provider " + std::to_wstring(k);
    providers.push_back(provider);
  }
}

}  // namespace

std::vector<Provider> GatherProviders() {
  std::vector<Provider> providers;
  std::wstring strRoot = Environment(L"TDHSTANDIN_ROOT");
  if (strRoot.empty()) {
    AddProvidersOfKey(HKEY_LOCAL_MACHINE, kManifestKey, 0, providers);
    AddProvidersOfKey(HKEY_LOCAL_MACHINE, kMofKey, 1, providers);
  } else {
    AddProvidersOfKey(HKEY_CURRENT_USER, strRoot + L"\\Publishers", 0, providers);
    AddProvidersOfKey(HKEY_CURRENT_USER, strRoot + L"\\MofProviders", 1, providers);
  }
  AddGrownProviders(providers);
  return providers;
}

BOOL ForcedStatus(ULONG *lpStatus) {
  return ParseNumber(Environment(L"TDHSTANDIN_STATUS"), lpStatus);
}

BOOL ForcedSize(ULONG *lpcbNeeded) {
  return ParseNumber(Environment(L"TDHSTANDIN_NEED"), lpcbNeeded);
}

}  // namespace tdhstandin
