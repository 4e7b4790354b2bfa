// The free-slot stack: indexes of free slots below the top index. Each operation that can
// fail returns the failure's code (0 on success) and leaves reporting it to the caller.
#pragma once

#include <windows.h>

#include "reclaimer32_private.h"

namespace reclaimer {

// A new empty stack with room for lCapacity indexes in *lplpStack, or null and the code.
DWORD CreateFreeSlotStack(LONG lCapacity, FreeSlotStack **lplpStack);
void DestroyFreeSlotStack(FreeSlotStack *lpStack);
// Pushes lIndex, doubling the storage first when it is full. On failure nothing changes.
DWORD PushFreeSlot(FreeSlotStack *lpStack, LONG lIndex);
// The last pushed index, or -1 when the stack is empty (on the registration path: inline).
inline LONG PopFreeSlot(FreeSlotStack *lpStack) {
  if (lpStack->lTop < 0) return -1;
  return lpStack->lpIndexes[lpStack->lTop--];
}
// The position of the last pushed index: 0 or more while the stack holds any.
inline LONG FreeSlotDepth(const FreeSlotStack *lpStack) { return lpStack->lTop; }

}  // namespace reclaimer
