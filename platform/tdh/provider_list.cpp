#include "provider_list.h"

#include <objbase.h>

#include <cwchar>
#include <new>

namespace tdhstandin {
namespace {

const wchar_t kManifestKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WINEVT\\Publishers";
const wchar_t kMofKey[] = L"SOFTWARE\\DemoSystem\\TdhStandIn\\MofProviders";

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

ProviderKeys PlatformProviderKeys() {
  return ProviderKeys{HKEY_LOCAL_MACHINE, {kManifestKey, kMofKey}, {0, 1}};
}

namespace {

const DWORD kToTheEnd = MAXDWORD;  // a share that reads until the key has no more subkeys
const DWORD kFewestToShare = 512;  // a key of fewer subkeys is read on the calling thread alone
const DWORD kMostShares = 4;

// The providers of the subkeys dwFrom to dwTo (not included) of hKey, in enumeration order:
// four registry calls each (its name, opening it, its default value, closing it). FALSE when
// the key changed under the reading in a way it can tell: a share that is not the last finds
// fewer subkeys than it was given, or a subkey is gone when opened.
bool ReadSubkeys(HKEY hKey, ULONG schemaSource, DWORD dwFrom, DWORD dwTo, std::vector<Provider> &providers) {
  std::vector<BYTE> valueBuffer(512);
  for (DWORD dwIndex = dwFrom; dwIndex < dwTo; ++dwIndex) {
    wchar_t wszName[256];
    DWORD cchName = ARRAYSIZE(wszName);
    LONG lStatus = RegEnumKeyExW(hKey, dwIndex, wszName, &cchName, nullptr, nullptr, nullptr, nullptr);
    if (lStatus == ERROR_NO_MORE_ITEMS) return dwTo == kToTheEnd;
    if (lStatus == ERROR_MORE_DATA) continue;  // longer than any braced GUID
    if (lStatus != ERROR_SUCCESS) return false;
    Provider provider{};
    if (wszName[0] != L'{' || FAILED(IIDFromString(wszName, &provider.guid))) continue;
    provider.schemaSource = schemaSource;
    HKEY hProvider = nullptr;
    lStatus = RegOpenKeyExW(hKey, wszName, 0, KEY_QUERY_VALUE, &hProvider);
    if (lStatus == ERROR_FILE_NOT_FOUND || lStatus == ERROR_KEY_DELETED) return false;
    if (lStatus == ERROR_SUCCESS) {  // one that may not be read keeps an empty name
      provider.name = DefaultValue(hProvider, valueBuffer);
      RegCloseKey(hProvider);
    }
    providers.push_back(std::move(provider));
  }
  return true;
}

// One part of a key's subkeys, read on a thread of its own.
struct Share {
  HKEY hKey;
  ULONG schemaSource;
  DWORD dwFrom, dwTo;
  std::vector<Provider> providers;
  bool bWhole;
  bool bOutOfMemory;
};

DWORD WINAPI ReadShare(void *lpShare) {
  Share &share = *(Share *)lpShare;
  try {
    share.bWhole = ReadSubkeys(share.hKey, share.schemaSource, share.dwFrom, share.dwTo, share.providers);
  } catch (const std::bad_alloc &) {
    share.bOutOfMemory = true;
  }
  return 0;
}

// True when this thread holds the loader lock (it is in a DllMain, say): no thread it starts
// runs before the lock is let go. The lock is the process block's field at offset 0xA0; the
// thread's block, at fs:0, names the process block at offset 0x30.
bool HoldsLoaderLock() {
  static_assert(sizeof(void *) == 4, "the offsets are the 32-bit blocks'");
  const BYTE *pPeb = nullptr;
  __asm__("movl %%fs:0x30, %0" : "=r"(pPeb));
  const RTL_CRITICAL_SECTION *pLoaderLock = *(RTL_CRITICAL_SECTION *const *)(pPeb + 0xA0);
  return pLoaderLock == nullptr || (DWORD)(ULONG_PTR)pLoaderLock->OwningThread == GetCurrentThreadId();
}

}  // namespace

// Each registry call is a round trip to the server process under Wine: a large key is read in
// shares at once, the calling thread reading the first, and every thread it starts is joined
// before the call goes on.
bool ReadProvidersOfKey(HKEY hKey, ULONG schemaSource, DWORD cSubKeys, std::vector<Provider> &providers) {
  if (cSubKeys < kFewestToShare || HoldsLoaderLock())
    return ReadSubkeys(hKey, schemaSource, 0, kToTheEnd, providers);
  Share shares[kMostShares];
  HANDLE hThreads[kMostShares] = {};
  for (DWORD k = 0; k < kMostShares; ++k) {
    DWORD dwTo = k + 1 == kMostShares ? kToTheEnd : (DWORD)((ULONGLONG)cSubKeys * (k + 1) / kMostShares);
    shares[k] = Share{hKey, schemaSource, (DWORD)((ULONGLONG)cSubKeys * k / kMostShares), dwTo, {}, false, false};
  }
  for (DWORD k = 1; k < kMostShares; ++k)
    hThreads[k] = CreateThread(nullptr, 64 * 1024, ReadShare, &shares[k], STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ReadShare(&shares[0]);
  for (DWORD k = 1; k < kMostShares; ++k) {
    if (hThreads[k] == nullptr) {
      ReadShare(&shares[k]);  // no thread to spare: this one reads it
      continue;
    }
    WaitForSingleObject(hThreads[k], INFINITE);
    CloseHandle(hThreads[k]);
  }
  bool bWhole = true;
  for (Share &share : shares) {
    if (share.bOutOfMemory) throw std::bad_alloc();
    bWhole = bWhole && share.bWhole;
  }
  for (Share &share : shares) providers.insert(providers.end(), share.providers.begin(), share.providers.end());
  return bWhole;
}

}  // namespace tdhstandin
