// Exported heap routines: zero-filled blocks of the default heap ("Dflt") or of a heap the
// caller passes ("Any", the newer build only), their release, the heap test and the
// second-buffer release. The default-heap allocation and release are in default_heap_pair.cpp.
#include "flavour.h"
#include "heap_guarded.h"
#include "basekit_private.h"

using basekit::hDefaultProcessHeap;

/***********************************************************************
 *              ReAllocDfltHeapBufSEH_P6C
 *
 * lpBuf resized to cbNewSize bytes (added bytes zeroed); null leaves lpBuf the caller's.
 */
void* BKAPI ReAllocDfltHeapBufSEH_P6C(void* lpBuf, LONG cbNewSize) {
  return basekit::GuardedReAlloc(hDefaultProcessHeap, lpBuf, cbNewSize);
}

#if !BASEKIT_OLDER

/***********************************************************************
 *              AllocAnyHeapBufSEH_P6C
 */
void* BKAPI AllocAnyHeapBufSEH_P6C(LONG cbSize, HANDLE hHeap) {
  return basekit::GuardedAlloc(hHeap, cbSize);
}

/***********************************************************************
 *              ReAllocAnyHeapBufSEH_P6C
 */
void* BKAPI ReAllocAnyHeapBufSEH_P6C(void* lpBuf, LONG cbNewSize, HANDLE hHeap) {
  return basekit::GuardedReAlloc(hHeap, lpBuf, cbNewSize);
}

/***********************************************************************
 *              FreeAnyHeapBuf_P6C
 */
DWORD BKAPI FreeAnyHeapBuf_P6C(void* lpBuf, HANDLE hHeap) {
  if (lpBuf == nullptr) return ERROR_SUCCESS;
  return basekit::GuardedFree(hHeap, lpBuf);
}

#endif  // !BASEKIT_OLDER

/***********************************************************************
 *              IsBufFromHeap_ZR
 *
 * TRUE when lpBuf is a block of hHeap (null: the process heap, fetched afresh).
 */
BOOL BKAPI IsBufFromHeap_ZR(const void* lpBuf, HANDLE hHeap) {
  if (lpBuf == nullptr) return FALSE;
  if (hHeap == nullptr) hHeap = GetProcessHeap();
  if (hHeap == nullptr) return FALSE;
  return basekit::GuardedHolds(hHeap, lpBuf);
}

/***********************************************************************
 *              LeakTest_ZR
 *
 * Releases lpOtherBuf when it is a default-heap block separate from lpOwnBuf. Whether it is one
 * is the default heap's own validation of that block, since freeing another heap's block here
 * would damage both heaps; unguarded, so a fault on an unmapped pointer reaches the caller.
 */
BOOL BKAPI LeakTest_ZR(const void* lpOwnBuf, void* lpOtherBuf) {
  if (lpOtherBuf == nullptr || lpOtherBuf == lpOwnBuf) return TRUE;
  if (!HeapValidate(hDefaultProcessHeap, 0, lpOtherBuf)) {
    SetLastError(BASEKIT_E_NOT_DEFAULT_HEAP);
    return FALSE;
  }
#if BASEKIT_OLDER
  return HeapFree(hDefaultProcessHeap, 0, lpOtherBuf);
#else
  return FreeDfltHeapBuf_P6C(lpOtherBuf) == ERROR_SUCCESS;
#endif
}
