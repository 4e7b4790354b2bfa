// The providers the stand-in reports: where they are registered and how one registry key of
// them is read.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace tdhstandin {

struct Provider {
  GUID guid;
  ULONG schemaSource;  // 0 manifest, 1 MOF
  std::wstring name;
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

// Appends one provider per subkey of hKey whose name is a braced GUID, in enumeration order;
// cSubKeys is the count of subkeys the key had when its watch was set, which a key of many
// shares out among a few threads (all ended when it returns). FALSE when the key changed
// under the reading in a way it can tell: a subkey listed but gone when opened, fewer subkeys
// than counted before the last share, or the key itself deleted. (A change it cannot tell, a
// subkey added behind the index, say, the caller finds through the key's change notification
// and stamp.) Throws std::bad_alloc when a list does not fit.
bool ReadProvidersOfKey(HKEY hKey, ULONG schemaSource, DWORD cSubKeys, std::vector<Provider> &providers);

}  // namespace tdhstandin
