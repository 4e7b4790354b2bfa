// The library's edge: the platform's event-tracing calls, the clock and the Basekit32 heap
// buffers, each called through one of these routines. edge_platform.cpp, linked into the
// DLL, passes each call straight on; a test program links its own recording versions.
#pragma once

#include <windows.h>
#include <evntprov.h>

namespace reclaimer {
namespace edge {

ULONG RegisterProvider(LPCGUID lpProviderId, PENABLECALLBACK pfnCallback, PVOID lpContext,
                       PREGHANDLE lpHandle);
ULONG WriteEvent(REGHANDLE hProvider, PCEVENT_DESCRIPTOR lpDescriptor, ULONG ulCount,
                 PEVENT_DATA_DESCRIPTOR lpItems);
ULONG UnregisterProvider(REGHANDLE hProvider);

// QueryUnbiasedInterruptTime, in 100 ns units.
ULONGLONG UnbiasedInterruptTime();

// Basekit32: zero-filled default-heap buffers (null + last error on failure) and their release
// (0 when released or null, else an error code).
void *AllocDfltHeapBuf(LONG cbSize);
void *ReAllocDfltHeapBuf(void *lpBuf, LONG cbNewSize);
DWORD FreeDfltHeapBuf(void *lpBuf);
DWORD FreeAnyHeapBuf(void *lpBuf, HANDLE hHeap);

}  // namespace edge
}  // namespace reclaimer
