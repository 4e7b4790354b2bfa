// A reading of both keys stands for one state of the registry when nothing changed below
// either key from before its first registry call until after its last:
// - the change notification registered on each key before it is read (subtree, names and
//   values) has not fired: nothing was added, removed or renamed below it;
// - each key opened afresh is present or missing as before, with the same subkey count and
//   last-write time: neither key was deleted and made again (a notification hangs on the key
//   object it was registered on, so it cannot see a new key under the old path), and a key
//   that was missing still is;
// - no subkey vanished between being listed and being opened.
// A reading that cannot be watched (no event, no notification) proves nothing and counts as
// changed under. A reading changed under is thrown away and made again, a few times at most. The same test
// tells whether the kept list of an earlier call still holds: a handful of registry calls,
// however many providers there are.
#include "kept_list.h"

#include "tdh_private.h"

#include <utility>

namespace tdhstandin {
namespace {

const DWORD kWatchedChanges = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
const int kMaxReadings = 8;  // the last waits 64 ms before it starts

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

// Nothing changed below either key since the watches were set and the stamps taken.
bool Unchanged(const ProviderKeys &keys, const KeyWatch &watch) {
  if (WaitForMultipleObjects(2, watch.hChanged, FALSE, 0) != WAIT_TIMEOUT) return false;
  for (int k = 0; k < 2; ++k)
    if (!SameStamp(StampOfPath(keys.hRoot, keys.strPaths[k]), watch.stamps[k])) return false;
  return true;
}

void CloseWatchedKeys(KeyWatch &watch) {
  for (HKEY &hKey : watch.hWatched) {
    if (hKey != nullptr) RegCloseKey(hKey);  // signals its event, if a watch hung on it
    hKey = nullptr;
  }
}

void CloseWatch(KeyWatch &watch) {
  CloseWatchedKeys(watch);
  for (HANDLE &hChanged : watch.hChanged) {
    if (hChanged != nullptr) CloseHandle(hChanged);
    hChanged = nullptr;
  }
}

struct Lock {  // released however the block ends
  Lock() { AcquireSRWLockExclusive(&keptListLock); }
  ~Lock() { ReleaseSRWLockExclusive(&keptListLock); }
};

// One reading of both keys, both watched and stamped before either is read. Each key has an
// event of its own: a watch fires once, and registering one resets its event, so a change to
// the first key before the second is watched would otherwise leave the first unwatched and
// its event cleared. True when the reading stands for one state of the registry.
bool ReadOnce(const ProviderKeys &keys, KeyWatch &watch, std::vector<Provider> &providers) {
  CloseWatchedKeys(watch);
  bool bWatched = true;
  for (int k = 0; k < 2; ++k) {
    HANDLE &hChanged = watch.hChanged[k];
    if (hChanged == nullptr) hChanged = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bWatched = bWatched && hChanged != nullptr && ResetEvent(hChanged);
  }
  for (int k = 0; bWatched && k < 2; ++k) {
    HKEY hKey = nullptr;
    watch.stamps[k] = KeyStamp{};
    if (RegOpenKeyExW(keys.hRoot, keys.strPaths[k].c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) continue;
    watch.hWatched[k] = hKey;
    bWatched = RegNotifyChangeKeyValue(hKey, TRUE, kWatchedChanges, watch.hChanged[k], TRUE) == ERROR_SUCCESS;
    watch.stamps[k] = StampOf(hKey);
  }
  if (!bWatched) return false;
  bool bWhole = true;
  for (int k = 0; k < 2; ++k) {
    if (watch.hWatched[k] != nullptr)
      bWhole = ReadProvidersOfKey(watch.hWatched[k], keys.schemaSources[k], watch.stamps[k].cSubKeys, providers) &&
               bWhole;
  }
  return bWhole && Unchanged(keys, watch);
}

}  // namespace

void ForgetKeptList() {
  keptList.providers.reset();
  CloseWatch(keptList.watch);
}

// The lock is held only to look at the kept list and to put a new one in its place, never
// while the registry is read: two calls at once may each read, and the later keeps its list.
ProviderList SnapshotOfProviders(const ProviderKeys &keys, bool bKeep) {
  {
    Lock lock;
    if (keptList.providers && Unchanged(keys, keptList.watch)) return keptList.providers;
    ForgetKeptList();
  }
  struct Watch : KeyWatch {  // closed however the reading ends (an allocation may throw)
    Watch() : KeyWatch{} {}
    ~Watch() { CloseWatch(*this); }
  } watch;
  ProviderList snapshot;
  for (int k = 0; !snapshot && k < kMaxReadings; ++k) {
    if (k > 0) Sleep(1u << (k - 1));  // let a burst of edits pass
    auto providers = std::make_shared<std::vector<Provider>>();
    if (ReadOnce(keys, watch, *providers)) snapshot = providers;
  }
  if (snapshot && bKeep) {
    Lock lock;
    ForgetKeptList();
    keptList.providers = snapshot;
    std::swap(keptList.watch, static_cast<KeyWatch &>(watch));  // what is left here is closed
  }
  return snapshot;
}

}  // namespace tdhstandin
