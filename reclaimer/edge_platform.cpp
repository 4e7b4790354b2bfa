// The edge as the shipped library has it: the platform and Basekit32, called directly.
#include "edge.h"

#include "basekit32.h"

namespace reclaimer {
namespace edge {

// Forwards each edge call to a single platform or Basekit32 routine, arguments unchanged, and
// hands back what it yields, so error codes and null pointers reach the caller untranslated. No
// state is kept here.
ULONG RegisterProvider(LPCGUID lpProviderId, PENABLECALLBACK pfnCallback, PVOID lpContext,
                       PREGHANDLE lpHandle) {
  return EventRegister(lpProviderId, pfnCallback, lpContext, lpHandle);
}

ULONG WriteEvent(REGHANDLE hProvider, PCEVENT_DESCRIPTOR lpDescriptor, ULONG ulCount,
                 PEVENT_DATA_DESCRIPTOR lpItems) {
  return EventWrite(hProvider, lpDescriptor, ulCount, lpItems);
}

ULONG UnregisterProvider(REGHANDLE hProvider) { return EventUnregister(hProvider); }

// The count leaves out time the system spends asleep or hibernating, so a block does not age while
// the machine is suspended.
ULONGLONG UnbiasedInterruptTime() {
  ULONGLONG ullNow = 0;
  QueryUnbiasedInterruptTime(&ullNow);
  return ullNow;
}

void *AllocDfltHeapBuf(LONG cbSize) { return AllocDfltHeapBufSEH_P6C(cbSize); }

void *ReAllocDfltHeapBuf(void *lpBuf, LONG cbNewSize) {
  return ReAllocDfltHeapBufSEH_P6C(lpBuf, cbNewSize);
}

DWORD FreeDfltHeapBuf(void *lpBuf) { return FreeDfltHeapBuf_P6C(lpBuf); }

DWORD FreeAnyHeapBuf(void *lpBuf, HANDLE hHeap) { return FreeAnyHeapBuf_P6C(lpBuf, hHeap); }

}  // namespace edge
}  // namespace reclaimer
