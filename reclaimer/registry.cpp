// Registration: a recycled slot when the last sweep left any, else the next one above the
// top index, the table doubling when it is full.
#include "registry.h"

#include "edge.h"
#include "events.h"
#include "failure.h"
#include "free_slot_stack.h"

namespace reclaimer {

BOOL AttachRegistry() {
  hDefaultProcessHeap = GetProcessHeap();
  if (hDefaultProcessHeap == nullptr) return FALSE;
  if (!InitializeCriticalSectionAndSpinCount(Registry.lpLock, Registry.dwSpinCount)) return FALSE;
  Registry.lpSlots =
      (HeapPtrSlot *)edge::AllocDfltHeapBuf((LONG)(sizeof(HeapPtrSlot) * Registry.lCapacity));
  return Registry.lpSlots != nullptr;
}

namespace {

DWORD GrowSlotTable() {
  LONG lNewCapacity = 2 * Registry.lCapacity;
  HeapPtrSlot *lpGrown = (HeapPtrSlot *)edge::ReAllocDfltHeapBuf(
      Registry.lpSlots, (LONG)(sizeof(HeapPtrSlot) * lNewCapacity));
  if (lpGrown == nullptr) return GetLastError();
  Registry.lpSlots = lpGrown;
  Registry.lCapacity = lNewCapacity;
  return ERROR_SUCCESS;
}

}  // namespace

LONG AcquireSlotIndex(DWORD *lpdwError) {
  FreeSlotStack *lpStack = Registry.lpFreeStack;
  if (lpStack != nullptr && FreeSlotDepth(lpStack) >= 0) return PopFreeSlot(lpStack);
  if (Registry.lTopIndex + 1 == Registry.lCapacity) {
    *lpdwError = GrowSlotTable();
    if (*lpdwError != ERROR_SUCCESS) return -1;
  }
  return ++Registry.lTopIndex;
}

void *__stdcall RegisterHeapPtr(void *lpBlock, LONG lHeapKind, HANDLE hHeap, LONG lProtected) {
  EnterCriticalSection(Registry.lpLock);
  DWORD dwError = ERROR_SUCCESS;
  LONG lIndex = AcquireSlotIndex(&dwError);
  if (lIndex < 0) {
    LeaveCriticalSection(Registry.lpLock);
    RaiseFailure(&EventSlotTableGrowFailed, dwError);
    return lpBlock;
  }
  HeapPtrSlot *lpSlot = &Registry.lpSlots[lIndex];
  lpSlot->lpBlock = lpBlock;
  lpSlot->lHeapKind = lHeapKind;
  lpSlot->hHeap = hHeap;
  lpSlot->lProtected = lProtected;
  lpSlot->ullRegistrationTime = edge::UnbiasedInterruptTime();
  HeapPtrSlot registered = *lpSlot;
  LeaveCriticalSection(Registry.lpLock);
  if (EventsEnabled(DiagnosticEventBit)) WriteRegistrationEvent(registered);
  return lpBlock;
}

}  // namespace reclaimer
