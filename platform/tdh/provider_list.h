// The providers the stand-in reports: where they are registered, how one registry key of them
// is read, and the test knobs that shape the answer.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tdhstandin {

struct Provider {
  GUID guid;
  ULONG schemaSource;  // 0 manifest, 1 MOF
  std::wstring name;
};

// The two keys that hold the providers, manifest first: under HKEY_LOCAL_MACHINE, or under the
// test root that TDHSTANDIN_ROOT names in HKEY_CURRENT_USER.
struct ProviderKeys {
  HKEY hRoot;
  std::wstring strPaths[2];
  ULONG schemaSources[2];
};
ProviderKeys CurrentProviderKeys();

// Appends one provider per subkey of hKey whose name is a braced GUID, in enumeration order.
void ReadProvidersOfKey(HKEY hKey, ULONG schemaSource, std::vector<Provider> &providers);

// The providers of both keys, read afresh.
std::vector<Provider> ReadProviders(const ProviderKeys &keys);

// The providers TDHSTANDIN_GROW adds to this call's answer (none when it is not set).
std::vector<Provider> GrownProviders();

// TRUE with *lpStatus set when TDHSTANDIN_STATUS asks every call to fail.
BOOL ForcedStatus(ULONG *lpStatus);
// TRUE with *lpcbNeeded set when TDHSTANDIN_NEED asks for a larger buffer than the list's.
BOOL ForcedSize(ULONG *lpcbNeeded);
// FALSE when TDHSTANDIN_CACHE is 0: every call then reads the registry afresh.
BOOL KeepingLists();

}  // namespace tdhstandin
