// The providers the stand-in reports, gathered from the registry on every call.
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

// The manifest providers, then the MOF providers, then the ones TDHSTANDIN_GROW adds.
std::vector<Provider> GatherProviders();

// TRUE with *lpStatus set when TDHSTANDIN_STATUS asks every call to fail.
BOOL ForcedStatus(ULONG *lpStatus);
// TRUE with *lpcbNeeded set when TDHSTANDIN_NEED asks for a larger buffer than the list's.
BOOL ForcedSize(ULONG *lpcbNeeded);

}  // namespace tdhstandin
