// The registration path: RegisterHeapPtr's body, compiled in place into each entry point
// (a call costs as much here as a good part of the work). Slot acquisition recycles the last
// sweep's free slots first, lowest index first, and otherwise appends above the top index,
// doubling the table when it is full.
#pragma once

#include <windows.h>

#include "edge.h"
#include "events.h"
#include "failure.h"
#include "free_slot_stack.h"
#include "reclaimer32_private.h"
#include "registry.h"

namespace reclaimer {

// The index of the slot to fill, or -1 with *lpdwError set when the table cannot grow.
// Called with RegistryLock held.
inline LONG AcquireSlotIndex(DWORD *lpdwError) {
  FreeSlotStack *lpStack = Registry.lpFreeStack;
  if (lpStack != nullptr && FreeSlotDepth(lpStack) >= 0) return PopFreeSlot(lpStack);
  if (Registry.lTopIndex + 1 == Registry.lCapacity) {
    *lpdwError = GrowSlotTable();
    if (*lpdwError != ERROR_SUCCESS) return -1;
  }
  return ++Registry.lTopIndex;
}

// Fills and time-stamps a slot under the lock, then writes event 10 when diagnostic events
// are enabled. A failed table growth releases the lock before it raises.
__attribute__((always_inline)) inline void *RegisterInSlot(void *lpBlock, LONG lHeapKind,
                                                           HANDLE hHeap, LONG lProtected) {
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
  ULONGLONG ullRegistered = edge::UnbiasedInterruptTime();
  lpSlot->ullRegistrationTime = ullRegistered;
  LeaveCriticalSection(Registry.lpLock);
  // The event carries the values just stored, not the slot, which a sweep may clear by then.
  if (EventsEnabled(DiagnosticEventBit))
    WriteRegistrationEvent(lpBlock, lHeapKind, hHeap, lProtected, ullRegistered);
  return lpBlock;
}

}  // namespace reclaimer
