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
// changed under. A reading changed under is made again once the registry has been quiet for a
// moment; a name read before is not read again while its subkey lists the same last write, so
// that a reading after the first costs about one registry call per provider and fits between
// edits a few milliseconds apart. The same test tells whether the kept list of an earlier call
// still holds: a handful of registry calls, however many providers there are.
#include "kept_list.h"

#include "tdh_private.h"

#include <utility>

namespace tdhstandin {
namespace {

const DWORD kWatchedChanges = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
const DWORD kQuietMs = 1;          // no change for this long before a reading starts again
const ULONGLONG kGiveUpMs = 5000;  // a call that found no quiet reading by then is busy (a loaded machine needs seconds)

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

// Watches and stamps both keys afresh. Each key has an event of its own: a watch fires once,
// and registering one resets its event, so a change to the first key before the second is
// watched would otherwise leave the first unwatched and its event cleared. FALSE when a watch
// cannot be set.
bool SetWatch(const ProviderKeys &keys, KeyWatch &watch) {
  CloseWatchedKeys(watch);
  for (int k = 0; k < 2; ++k) {
    HANDLE &hChanged = watch.hChanged[k];
    if (hChanged == nullptr) hChanged = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (hChanged == nullptr || !ResetEvent(hChanged)) return false;
  }
  for (int k = 0; k < 2; ++k) {
    HKEY hKey = nullptr;
    watch.stamps[k] = KeyStamp{};
    if (RegOpenKeyExW(keys.hRoot, keys.strPaths[k].c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) continue;
    watch.hWatched[k] = hKey;
    if (RegNotifyChangeKeyValue(hKey, TRUE, kWatchedChanges, watch.hChanged[k], TRUE) != ERROR_SUCCESS) return false;
    watch.stamps[k] = StampOf(hKey);
  }
  return true;
}

// One reading of both keys under a watch set before it. True when it stands for one state of
// the registry.
bool ReadOnce(const ProviderKeys &keys, const KeyWatch &watch, const KnownNames &known,
              std::vector<Provider> &providers) {
  bool bWhole = true;
  for (int k = 0; bWhole && k < 2; ++k) {
    if (watch.hWatched[k] != nullptr)
      bWhole = ReadProvidersOfKey(watch.hWatched[k], keys.schemaSources[k], known, providers);
  }
  return bWhole && Unchanged(keys, watch);
}

// Sets the watch again until no change has fired it for kQuietMs, or until the deadline.
// FALSE when no watch could be set.
bool WatchUntilQuiet(const ProviderKeys &keys, KeyWatch &watch, ULONGLONG ullDeadline) {
  for (;;) {
    if (!SetWatch(keys, watch)) {
      Sleep(kQuietMs);
      return false;
    }
    if (WaitForMultipleObjects(2, watch.hChanged, FALSE, kQuietMs) == WAIT_TIMEOUT) return true;
    if (GetTickCount64() >= ullDeadline) return true;
  }
}

}  // namespace

void ForgetKeptList() {
  keptList.providers.reset();
  CloseWatch(keptList.watch);
}

// The lock is held from the test of the kept list to keeping a new one: a second call waits
// for the first one's reading and is then answered from its list.
ProviderList SnapshotOfProviders(const ProviderKeys &keys, bool bKeep) {
  struct Lock {  // released however the block ends (an allocation may throw)
    Lock() { AcquireSRWLockExclusive(&keptListLock); }
    ~Lock() { ReleaseSRWLockExclusive(&keptListLock); }
  } lock;
  if (keptList.providers && Unchanged(keys, keptList.watch)) return keptList.providers;
  KnownNames known;
  if (keptList.providers) known.Add(*keptList.providers);
  ForgetKeptList();

  struct Watch : KeyWatch {  // closed however the reading ends
    Watch() : KeyWatch{} {}
    ~Watch() { CloseWatch(*this); }
  } watch;
  const ULONGLONG ullDeadline = GetTickCount64() + kGiveUpMs;
  bool bWatched = SetWatch(keys, watch);
  for (;;) {
    auto providers = std::make_shared<std::vector<Provider>>();
    if (bWatched && ReadOnce(keys, watch, known, *providers)) {
      if (bKeep) {
        keptList.providers = providers;
        std::swap(keptList.watch, static_cast<KeyWatch &>(watch));  // what is left here is closed
      }
      return providers;
    }
    if (GetTickCount64() >= ullDeadline) return nullptr;
    known.Take(std::move(*providers));  // each name was read after its subkey was listed
    bWatched = WatchUntilQuiet(keys, watch, ullDeadline);
  }
}

}  // namespace tdhstandin
