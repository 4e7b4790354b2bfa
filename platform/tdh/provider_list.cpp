#include "provider_list.h"

#include "tdh_private.h"

#include <objbase.h>

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <cwctype>

namespace tdhstandin {
namespace {

// A key with this many subkeys for each share, or more, is read in shares on several threads,
// at most kMaxShares.
const DWORD kSubKeysPerShare = 256;
const DWORD kMaxShares = 4;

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

// The default value of a key as a string, up to its first NUL (a lone last byte counts as a
// character of its own); empty when it is missing or not a string. One registry call unless
// the value is longer than any before it, which first grows the reused buffer (two bytes of
// room stay behind the data for the terminator).
std::wstring DefaultValue(HKEY hKey, std::vector<BYTE> &buffer) {
  for (;;) {
    DWORD dwType = 0;
    DWORD cbData = (DWORD)buffer.size() - sizeof(wchar_t);
    LONG lStatus = RegQueryValueExW(hKey, nullptr, nullptr, &dwType, buffer.data(), &cbData);
    if (dwType != REG_SZ && dwType != REG_EXPAND_SZ) return std::wstring();
    if (lStatus == ERROR_MORE_DATA && cbData < 0xFFFFFFF0u - sizeof(wchar_t)) {
      buffer.resize(cbData + sizeof(wchar_t) + 1);
      continue;
    }
    if (lStatus != ERROR_SUCCESS || cbData < sizeof(wchar_t)) return std::wstring();
    buffer[cbData] = 0;
    buffer[cbData + 1] = 0;
    const wchar_t *lpszValue = (const wchar_t *)buffer.data();
    return std::wstring(lpszValue, wcsnlen(lpszValue, cbData / sizeof(wchar_t) + 1));
  }
}

}  // namespace

ProviderKeys CurrentProviderKeys() {
  std::wstring strRoot = Environment(L"TDHSTANDIN_ROOT");
  if (strRoot.empty()) return ProviderKeys{HKEY_LOCAL_MACHINE, {kManifestKey, kMofKey}, {0, 1}};
  return ProviderKeys{HKEY_CURRENT_USER, {strRoot + L"\\Publishers", strRoot + L"\\MofProviders"}, {0, 1}};
}

namespace {

// The providers of the subkeys from index dwFirst up to dwLimit (or to the last, for MAXDWORD).
// Four registry calls per provider: its name, opening it, its default value, closing it.
void ReadProviderRange(HKEY hKey, ULONG schemaSource, DWORD dwFirst, DWORD dwLimit, std::vector<Provider> &providers) {
  std::vector<BYTE> valueBuffer(512);
  for (DWORD dwIndex = dwFirst; dwIndex < dwLimit; ++dwIndex) {
    wchar_t wszName[256];
    DWORD cchName = ARRAYSIZE(wszName);
    LONG lStatus = RegEnumKeyExW(hKey, dwIndex, wszName, &cchName, nullptr, nullptr, nullptr, nullptr);
    if (lStatus == ERROR_MORE_DATA) continue;
    if (lStatus != ERROR_SUCCESS) break;
    Provider provider{};
    if (wszName[0] != L'{' || FAILED(IIDFromString(wszName, &provider.guid))) continue;
    provider.schemaSource = schemaSource;
    HKEY hProvider = nullptr;
    if (RegOpenKeyExW(hKey, wszName, 0, KEY_QUERY_VALUE, &hProvider) == ERROR_SUCCESS) {
      provider.name = DefaultValue(hProvider, valueBuffer);
      RegCloseKey(hProvider);
    }
    providers.push_back(std::move(provider));
  }
}

// One share of a key's subkeys.
struct Share {
  DWORD dwFirst, dwLimit;
  std::vector<Provider> providers;
};

// A key read in shares by the calling thread and by helper threads at once, each thread taking
// the next share that none has taken. A helper that starts late (a thread starts only when
// the loader lets it) finds every share taken and ends: the call waits only for shares that
// running threads took. The reading is freed by the last thread to let it go, which may be a
// helper after the call has returned.
struct Reading {
  HKEY hKey;
  ULONG schemaSource;
  std::vector<Share> shares;
  LONG cShares;
  volatile LONG iNextShare;
  volatile LONG cSharesLeft;  // not read yet
  HANDLE hAllRead;            // set when the last share has been read
  volatile LONG cRefs;
};

void ReadFreeShares(Reading *pReading) {
  for (;;) {
    LONG k = InterlockedIncrement(&pReading->iNextShare) - 1;
    if (k >= pReading->cShares) return;
    Share &share = pReading->shares[k];
    ReadProviderRange(pReading->hKey, pReading->schemaSource, share.dwFirst, share.dwLimit, share.providers);
    if (InterlockedDecrement(&pReading->cSharesLeft) == 0) SetEvent(pReading->hAllRead);
  }
}

void Release(Reading *pReading) {
  if (InterlockedDecrement(&pReading->cRefs) != 0) return;
  CloseHandle(pReading->hAllRead);
  delete pReading;
}

// A helper holds a reference on this DLL, so that it can run, however late, after the caller
// unloaded it.
DWORD WINAPI Helper(void *lpReading) {
  HMODULE hSelf = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     (LPCWSTR)(void *)&Helper, &hSelf);
  ReadFreeShares((Reading *)lpReading);
  Release((Reading *)lpReading);
  FreeLibraryAndExitThread(hSelf, 0);
}

// Starts a helper on the reading; FALSE when it could not.
BOOL StartHelper(Reading *pReading) {
  HMODULE hSelf = nullptr;  // the helper's reference, let go when it ends
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, (LPCWSTR)(void *)&Helper, &hSelf)) return FALSE;
  InterlockedIncrement(&pReading->cRefs);
  HANDLE hThread = CreateThread(nullptr, 0, Helper, pReading, 0, nullptr);
  if (hThread == nullptr) {
    InterlockedDecrement(&pReading->cRefs);
    FreeLibrary(hSelf);
    return FALSE;
  }
  CloseHandle(hThread);
  return TRUE;
}

}  // namespace

// A registry call waits mostly for the reply (under Wine, a round trip to the server process),
// so a large key is read in shares by several threads at once, each share in enumeration order
// and the shares joined in order. The last share reads on to the last subkey, however many
// there are by then.
void ReadProvidersOfKey(HKEY hKey, ULONG schemaSource, std::vector<Provider> &providers) {
  DWORD cSubKeys = 0;
  RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, &cSubKeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  const DWORD cShares = std::min<DWORD>(kMaxShares, cSubKeys / kSubKeysPerShare);
  HANDLE hAllRead = cShares >= 2 ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
  if (hAllRead == nullptr) {
    ReadProviderRange(hKey, schemaSource, 0, MAXDWORD, providers);
    return;
  }
  auto *pReading = new Reading{hKey, schemaSource, std::vector<Share>(cShares), (LONG)cShares, 0, (LONG)cShares,
                               hAllRead, 1};
  for (DWORD k = 0; k < cShares; ++k) {
    pReading->shares[k].dwFirst = (DWORD)((ULONGLONG)cSubKeys * k / cShares);
    pReading->shares[k].dwLimit = k + 1 == cShares ? MAXDWORD : (DWORD)((ULONGLONG)cSubKeys * (k + 1) / cShares);
  }
  for (DWORD k = 1; k < cShares; ++k) StartHelper(pReading);
  ReadFreeShares(pReading);
  WaitForSingleObject(hAllRead, INFINITE);
  for (Share &share : pReading->shares) {
    providers.insert(providers.end(), std::make_move_iterator(share.providers.begin()),
                     std::make_move_iterator(share.providers.end()));
  }
  Release(pReading);
}

std::vector<Provider> ReadProviders(const ProviderKeys &keys) {
  std::vector<Provider> providers;
  for (int k = 0; k < 2; ++k) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(keys.hRoot, keys.strPaths[k].c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) continue;
    ReadProvidersOfKey(hKey, keys.schemaSources[k], providers);
    RegCloseKey(hKey);
  }
  return providers;
}

// Calls made while TDHSTANDIN_GROW is set, counted from 1; 0 while it is not set.
std::vector<Provider> GrownProviders() {
  std::vector<Provider> providers;
  ULONG ulGrowCalls = 0;
  if (!ParseNumber(Environment(L"TDHSTANDIN_GROW"), &ulGrowCalls)) {
    InterlockedExchange(&lGrowCallCount, 0);
    return providers;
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
  return providers;
}

BOOL ForcedStatus(ULONG *lpStatus) {
  return ParseNumber(Environment(L"TDHSTANDIN_STATUS"), lpStatus);
}

BOOL ForcedSize(ULONG *lpcbNeeded) {
  return ParseNumber(Environment(L"TDHSTANDIN_NEED"), lpcbNeeded);
}

BOOL KeepingLists() {
  ULONG ulCache = 1;
  return !ParseNumber(Environment(L"TDHSTANDIN_CACHE"), &ulCache) || ulCache != 0;
}

}  // namespace tdhstandin
