// Module state of the tdh stand-in: everything it keeps between calls.
#pragma once

#include <windows.h>

namespace tdhstandin {

typedef ULONG(__stdcall *EnumerateProvidersFn)(void *pBuffer, ULONG *pBufferSize);

// The real routine when the platform has one (set at process attach, NULL under Wine).
extern EnumerateProvidersFn pfnPlatformEnumerate;
// Calls made while TDHSTANDIN_GROW is set (the knob's own counter).
extern volatile LONG lGrowCallCount;

// Looks for the platform's own tdh.dll when this process does not run under Wine.
void FindPlatformRoutine();

}  // namespace tdhstandin
