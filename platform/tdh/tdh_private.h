// Module state of the tdh stand-in: what it settles at its first call and what it keeps
// between calls.
#pragma once

#include <windows.h>

#include "provider_list.h"

namespace tdhstandin {

typedef ULONG(__stdcall *EnumerateProvidersFn)(void *pBuffer, ULONG *pBufferSize);

// Settled once, by the first call (state.cpp), never in DllMain: finding the platform's own
// routine loads a library, which the loader lock forbids.
struct Settings {
  EnumerateProvidersFn pfnPlatformEnumerate;  // the real routine outside Wine, else NULL
  ProviderKeys keys;                          // where the providers are registered
  bool bKeepLists;                            // answer a later call from the kept list
};
const Settings &CurrentSettings();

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
// Guarded by keptListLock, which no call holds while it reads the registry: a reading may
// wait for threads to start, and a thread that holds the loader lock may be waiting for it.
struct KeptList {
  ProviderList providers;  // null: nothing kept
  KeyWatch watch;
};
extern KeptList keptList;
extern SRWLOCK keptListLock;

// Lets go of the kept list and its watch (also when the DLL is unloaded).
void ForgetKeptList();

}  // namespace tdhstandin
