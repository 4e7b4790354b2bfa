// The trace provider: registration with the platform, and the enable callback that keeps
// EnableBits current.
#pragma once

#include <windows.h>
#include <evntprov.h>

namespace reclaimer {

// 0 at once when already registered; otherwise what the platform's registration returns.
ULONG RegisterTraceProvider();
// 0 at once when not registered; otherwise what the platform's unregistration returns.
ULONG UnregisterTraceProvider();

void NTAPI ProviderEnableCallback(LPCGUID lpSourceId, ULONG ulControlCode, UCHAR ucLevel,
                                  ULONGLONG ullMatchAnyKeyword, ULONGLONG ullMatchAllKeyword,
                                  PEVENT_FILTER_DESCRIPTOR lpFilterData, PVOID lpContext);

}  // namespace reclaimer
