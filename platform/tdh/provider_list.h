// The providers the stand-in reports: where they are registered and how one registry key of
// them is read.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tdhstandin {

struct Provider {
  GUID guid;
  ULONG schemaSource;   // 0 manifest, 1 MOF
  std::wstring name;
  FILETIME ftWritten;   // the last write of its subkey as listed before its name was read
};

typedef std::shared_ptr<const std::vector<Provider>> ProviderList;

// The two keys that hold the providers, manifest first, both under hRoot.
struct ProviderKeys {
  HKEY hRoot;
  std::wstring strPaths[2];
  ULONG schemaSources[2];
};

// The keys under HKEY_LOCAL_MACHINE where the providers are registered.
ProviderKeys PlatformProviderKeys();

// Providers read before, by source and GUID: a name read after its subkey was listed with a
// last write still holds while the subkey lists the same last write (under Wine, where alone
// the registry is read here, every write that changes a value stamps its key anew).
// Each provider's newest reading is kept: one entry per provider however often it was read.
class KnownNames {
 public:
  void Add(const std::vector<Provider> &providers);  // copies the names
  void Take(std::vector<Provider> &&providers);      // moves them
  const std::wstring *Find(const Provider &provider) const;  // NULL when not known as it is

 private:
  struct Key {
    ULONG schemaSource;
    GUID guid;
    bool operator<(const Key &other) const;
  };
  struct Reading {
    FILETIME ftWritten;
    std::wstring name;
  };
  std::map<Key, Reading> known_;
};

// Appends one provider per subkey of hKey whose name is a braced GUID, in enumeration order,
// reading a subkey's default value only when known holds no name for it as it is listed now
// (one registry call per provider when all are known; four when none is). FALSE when the
// key changed under the reading in a way it can tell (a subkey listed but gone when opened,
// or the key itself deleted); a change it cannot tell, a subkey added behind the index, say,
// the caller finds through the key's change notification and stamp. Throws std::bad_alloc
// when a list does not fit.
bool ReadProvidersOfKey(HKEY hKey, ULONG schemaSource, const KnownNames &known, std::vector<Provider> &providers);

}  // namespace tdhstandin
