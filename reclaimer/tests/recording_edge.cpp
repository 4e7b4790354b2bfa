// The recording edge, linked in place of the platform's.
#include "recording_edge.h"

#include <cstring>

#include "edge.h"

namespace recording {

// Holds all that the edge functions below record and all that a test arranges for them. The
// library calls the functions in place of the platform's; they store the arguments here and answer
// with the results set here. Default-heap buffers are real memory, whereas releases through
// FreeAnyHeapBuf are only noted.
Edge g_Edge;

// Also disarms prepared failures and sets the clock to 0; pointers into the old event list become
// invalid.
void Reset() { g_Edge = Edge(); }

std::vector<WrittenEvent> EventsWithId(USHORT usId) {
  std::vector<WrittenEvent> found;
  for (const WrittenEvent &e : g_Edge.Events)
    if (e.Descriptor.Id == usId) found.push_back(e);
  return found;
}

}  // namespace recording

namespace reclaimer {
namespace edge {

using recording::g_Edge;

ULONG RegisterProvider(LPCGUID lpProviderId, PENABLECALLBACK pfnCallback, PVOID lpContext,
                       PREGHANDLE lpHandle) {
  ++g_Edge.iRegisterCalls;
  g_Edge.ProviderId = *lpProviderId;
  g_Edge.pfnCallback = pfnCallback;
  g_Edge.lpCallbackContext = lpContext;
  // The handle is written only on success, so a failed registration leaves the caller's value
  // untouched.
  if (g_Edge.ulRegisterResult == ERROR_SUCCESS) *lpHandle = g_Edge.hHandleToGive;
  return g_Edge.ulRegisterResult;
}

ULONG WriteEvent(REGHANDLE hProvider, PCEVENT_DESCRIPTOR lpDescriptor, ULONG ulCount,
                 PEVENT_DATA_DESCRIPTOR lpItems) {
  recording::WrittenEvent e;
  e.hProvider = hProvider;
  e.Descriptor = *lpDescriptor;
  e.ulCount = ulCount;
  e.bNullItems = lpItems == nullptr;
  for (ULONG i = 0; lpItems != nullptr && i < ulCount; ++i) {
    // The item refers to the caller's memory, so its bytes are copied now, while they are valid.
    const uint8_t *lpBytes = (const uint8_t *)(uintptr_t)lpItems[i].Ptr;
    e.Items.emplace_back(lpBytes, lpBytes + lpItems[i].Size);
    e.Reserved.push_back(lpItems[i].Reserved);
  }
  g_Edge.Events.push_back(e);
  return ERROR_SUCCESS;
}

ULONG UnregisterProvider(REGHANDLE hProvider) {
  ++g_Edge.iUnregisterCalls;
  g_Edge.hUnregistered = hProvider;
  return g_Edge.ulUnregisterResult;
}

ULONGLONG UnbiasedInterruptTime() { return g_Edge.ullNow; }

void *AllocDfltHeapBuf(LONG cbSize) {
  if (g_Edge.bFailNextAlloc) {
    // One failure per arming: the next call allocates normally.
    g_Edge.bFailNextAlloc = false;
    SetLastError(g_Edge.dwFailError);
    return nullptr;
  }
  return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, cbSize);
}

void *ReAllocDfltHeapBuf(void *lpBuf, LONG cbNewSize) {
  ++g_Edge.iReAllocCalls;
  if (g_Edge.bFailNextReAlloc) {
    g_Edge.bFailNextReAlloc = false;
    SetLastError(g_Edge.dwFailError);
    return nullptr;
  }
  // The zeroing applies to the added part; existing content is kept.
  return HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, lpBuf, cbNewSize);
}

DWORD FreeDfltHeapBuf(void *lpBuf) {
  if (lpBuf != nullptr) HeapFree(GetProcessHeap(), 0, lpBuf);
  return ERROR_SUCCESS;
}

DWORD FreeAnyHeapBuf(void *lpBuf, HANDLE hHeap) {
  // The null test comes first, so a null block is recorded as a release. A block that raises or
  // fails here is not recorded.
  if (lpBuf != nullptr && lpBuf == g_Edge.lpRaiseOnRelease)
    RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
  if (lpBuf != nullptr && lpBuf == g_Edge.lpFailRelease) {
    SetLastError(g_Edge.dwReleaseError);
    return g_Edge.dwReleaseError;
  }
  g_Edge.Releases.push_back({lpBuf, hHeap});
  return ERROR_SUCCESS;
}

}  // namespace edge
}  // namespace reclaimer
