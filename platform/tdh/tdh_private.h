// Module state of the tdh stand-in: what it settles at its first call and what it keeps
// between calls.
#pragma once

#include <windows.h>

#include "provider_list.h"

namespace tdhstandin {

typedef ULONG(__stdcall *EnumerateProvidersFn)(void *pBuffer, ULONG *pBufferSize);

// Worked out by each first call for itself and published once (state.cpp): no call waits for
// another's set-up, and under Wine none of it needs the loader lock, which a DllMain that
// calls, or waits for a call, may hold.
struct Settings {
  HMODULE hPlatformTdh;                       // the platform's tdh.dll outside Wine, else NULL
  EnumerateProvidersFn pfnPlatformEnumerate;  // its routine, else NULL
  ProviderKeys keys;                          // where the providers are registered
  bool bKeepLists;                            // answer a later call from the kept list
};
// NULL when the settings do not fit in memory.
const Settings *CurrentSettings();

// What a provider key looked like when it was read.
struct KeyStamp {
  BOOL bPresent;
  DWORD cSubKeys;
  FILETIME ftLastWrite;
};

// The watch on both keys that tells whether a reading still holds (kept_list.cpp).
struct KeyWatch {
  KeyStamp stamps[2];  // of keys.strPaths[0] and [1] as they were read
  HKEY hWatched[2];    // those keys, held open: the change notifications hang on them
  HANDLE hChanged[2];  // manual-reset events the registry sets on a change below each key
};

// The providers of the last reading and the watch that says whether they still hold.
// Guarded by keptListLock, which a call holds from its test of the kept list until it has
// read the registry and kept what it read: nothing done under it waits for the loader.
struct KeptList {
  ProviderList providers;  // null: nothing kept
  KeyWatch watch;
};
extern KeptList keptList;
extern SRWLOCK keptListLock;

// Lets go of the kept list and its watch (also when the DLL is unloaded).
void ForgetKeptList();

}  // namespace tdhstandin
