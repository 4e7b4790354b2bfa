// A kept list stays valid while three things hold, each checked on every call:
// - the change notification registered on both keys before they were read (subtree, names
//   and values) has not fired: nothing was added, removed or renamed below them;
// - each key opened afresh is present or missing as before, with the same subkey count and
//   last-write time: neither key was deleted and made again (a notification hangs on the
//   key object it was registered on, so it cannot see a new key under the old path), and a
//   key that was missing still is;
// - the keys are the same paths (TDHSTANDIN_ROOT may point elsewhere now).
// A handful of registry calls, however many providers there are.
#include "kept_list.h"

#include "tdh_private.h"

namespace tdhstandin {
namespace {

const DWORD kWatchedChanges = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;

KeyStamp StampOf(HKEY hKey) {
  KeyStamp stamp{};
  stamp.bPresent = RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, &stamp.cSubKeys, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, &stamp.ftLastWrite) == ERROR_SUCCESS;
  return stamp;
}

KeyStamp StampOfPath(HKEY hRoot, const std::wstring &strPath) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(hRoot, strPath.c_str(), 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS) return KeyStamp{};
  KeyStamp stamp = StampOf(hKey);
  RegCloseKey(hKey);
  return stamp;
}

bool SameStamp(const KeyStamp &a, const KeyStamp &b) {
  if (!a.bPresent || !b.bPresent) return a.bPresent == b.bPresent;
  return a.cSubKeys == b.cSubKeys && CompareFileTime(&a.ftLastWrite, &b.ftLastWrite) == 0;
}

bool SameKeys(const ProviderKeys &a, const ProviderKeys &b) {
  return a.hRoot == b.hRoot && a.strPaths[0] == b.strPaths[0] && a.strPaths[1] == b.strPaths[1];
}

bool KeptListHolds(const ProviderKeys &keys) {
  if (!keptList.providers || !SameKeys(keptList.keys, keys)) return false;
  if (WaitForSingleObject(keptList.hChanged, 0) != WAIT_TIMEOUT) return false;
  for (int k = 0; k < 2; ++k)
    if (!SameStamp(StampOfPath(keys.hRoot, keys.strPaths[k]), keptList.stamps[k])) return false;
  return true;
}

void Forget() {
  keptList.providers.reset();
  for (HKEY &hKey : keptList.hWatched) {
    if (hKey != nullptr) RegCloseKey(hKey);
    hKey = nullptr;
  }
}

// Reads both keys, each watched before it is read, so that no change after the reading
// began goes unseen. Keeps the list only when both watches could be set.
ProviderList ReadAndKeep(const ProviderKeys &keys) {
  Forget();
  if (keptList.hChanged == nullptr) keptList.hChanged = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool bWatched = keptList.hChanged != nullptr && ResetEvent(keptList.hChanged);
  auto providers = std::make_shared<std::vector<Provider>>();
  for (int k = 0; k < 2; ++k) {
    HKEY hKey = nullptr;
    keptList.stamps[k] = KeyStamp{};
    if (RegOpenKeyExW(keys.hRoot, keys.strPaths[k].c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) continue;
    bWatched = bWatched && RegNotifyChangeKeyValue(hKey, TRUE, kWatchedChanges, keptList.hChanged, TRUE) ==
                               ERROR_SUCCESS;
    keptList.stamps[k] = StampOf(hKey);
    ReadProvidersOfKey(hKey, keys.schemaSources[k], *providers);
    keptList.hWatched[k] = hKey;
  }
  if (bWatched) {
    keptList.keys = keys;
    keptList.providers = providers;
  } else {
    Forget();
  }
  return providers;
}

}  // namespace

ProviderList KeptOrFreshProviders(const ProviderKeys &keys) {
  AcquireSRWLockExclusive(&keptListLock);
  ProviderList providers = KeptListHolds(keys) ? keptList.providers : ReadAndKeep(keys);
  ReleaseSRWLockExclusive(&keptListLock);
  return providers;
}

}  // namespace tdhstandin
