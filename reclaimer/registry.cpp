// The registry's attach steps, the growth of its slot table and RegisterHeapPtr; the
// registration path itself is in registration.h.
#include "registry.h"

#include "edge.h"
#include "registration.h"

namespace reclaimer {

BOOL AttachRegistry() {
  hDefaultProcessHeap = GetProcessHeap();
  if (hDefaultProcessHeap == nullptr) return FALSE;
  if (!InitializeCriticalSectionAndSpinCount(Registry.lpLock, Registry.dwSpinCount)) return FALSE;
  Registry.lpSlots =
      (HeapPtrSlot *)edge::AllocDfltHeapBuf((LONG)(sizeof(HeapPtrSlot) * Registry.lCapacity));
  return Registry.lpSlots != nullptr;
}

DWORD GrowSlotTable() {
  LONG lNewCapacity = 2 * Registry.lCapacity;
  HeapPtrSlot *lpGrown = (HeapPtrSlot *)edge::ReAllocDfltHeapBuf(
      Registry.lpSlots, (LONG)(sizeof(HeapPtrSlot) * lNewCapacity));
  if (lpGrown == nullptr) return GetLastError();
  Registry.lpSlots = lpGrown;
  Registry.lCapacity = lNewCapacity;
  return ERROR_SUCCESS;
}

void *__stdcall RegisterHeapPtr(void *lpBlock, LONG lHeapKind, HANDLE hHeap, LONG lProtected) {
  return RegisterInSlot(lpBlock, lHeapKind, hHeap, lProtected);
}

}  // namespace reclaimer
