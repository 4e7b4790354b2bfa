// Module state of the tdh stand-in: everything it keeps between calls.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "provider_list.h"

namespace tdhstandin {

typedef ULONG(__stdcall *EnumerateProvidersFn)(void *pBuffer, ULONG *pBufferSize);

// The real routine when the platform has one (set at process attach, NULL under Wine).
extern EnumerateProvidersFn pfnPlatformEnumerate;
// Calls made while TDHSTANDIN_GROW is set (the knob's own counter).
extern volatile LONG lGrowCallCount;

// What a provider key looked like when the kept list was read from it.
struct KeyStamp {
  BOOL bPresent;
  DWORD cSubKeys;
  FILETIME ftLastWrite;
};

// The providers read by an earlier call, kept while the registry they came from stays as it
// was (kept_list.cpp). Guarded by keptListLock.
struct KeptList {
  std::shared_ptr<const std::vector<Provider>> providers;  // null: nothing kept
  ProviderKeys keys;       // where they were read
  KeyStamp stamps[2];      // of keys.strPaths[0] and [1] as they were read
  HKEY hWatched[2];        // those keys, held open: the change notifications hang on them
  HANDLE hChanged;         // manual-reset event the registry sets on a change below either key
};
extern KeptList keptList;
extern SRWLOCK keptListLock;

// Looks for the platform's own tdh.dll when this process does not run under Wine.
void FindPlatformRoutine();

}  // namespace tdhstandin
