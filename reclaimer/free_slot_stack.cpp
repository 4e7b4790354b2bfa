// The free-slot stack. The record comes from the run-time library's allocator, its storage
// from Basekit32's default-heap buffers.
#include "free_slot_stack.h"

#include <new>

#include "edge.h"

namespace reclaimer {

// Keeps slot indexes in a heap array that doubles on demand; the header's inline pop takes them
// back last in, first out. lTop + 1 is the number held.
DWORD CreateFreeSlotStack(LONG lCapacity, FreeSlotStack **lplpStack) {
  *lplpStack = nullptr;
  FreeSlotStack *lpStack = new (std::nothrow) FreeSlotStack;
  if (lpStack == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  lpStack->lCapacity = lCapacity;
  lpStack->lTop = -1;
  lpStack->lpIndexes = (LONG *)edge::AllocDfltHeapBuf((LONG)(sizeof(LONG) * lCapacity));
  if (lpStack->lpIndexes == nullptr) {
    // Read before the delete, which may change the last error.
    DWORD dwError = GetLastError();
    delete lpStack;
    return dwError;
  }
  *lplpStack = lpStack;
  return ERROR_SUCCESS;
}

void DestroyFreeSlotStack(FreeSlotStack *lpStack) {
  if (lpStack->lpIndexes != nullptr) edge::FreeDfltHeapBuf(lpStack->lpIndexes);
  delete lpStack;
}

DWORD PushFreeSlot(FreeSlotStack *lpStack, LONG lIndex) {
  // With capacity 4 and lTop 3 the array is full, so it grows to 8 before position 4 is written.
  if (lpStack->lTop + 1 == lpStack->lCapacity) {
    LONG *lpGrown = (LONG *)edge::ReAllocDfltHeapBuf(
        lpStack->lpIndexes, (LONG)(sizeof(LONG) * 2 * lpStack->lCapacity));
    if (lpGrown == nullptr) return GetLastError();
    // Replaced only after success, so a failed growth keeps the old array and capacity.
    lpStack->lpIndexes = lpGrown;
    lpStack->lCapacity *= 2;
  }
  lpStack->lpIndexes[++lpStack->lTop] = lIndex;
  return ERROR_SUCCESS;
}

}  // namespace reclaimer
