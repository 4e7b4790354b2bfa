// Module state of Chronale, written only by DllMain, and the small helpers every routine of
// the library shares.
#pragma once

#include <windows.h>

#include "block_size.h"
#include "last_error_keeper.h"

namespace chronale {

// Chronale's own module handle, stored on every notification of DllMain.
extern HMODULE g_hModule;
// The process's default heap, taken at process attach: the heap of every block Chronale hands
// out or releases.
extern HANDLE hDefaultProcessHeap;
// 1 after a printed report of a format-strings library that could not be mapped; cleared by
// ChronaleErrorReported_P6C.
extern volatile LONG g_fErrorReported;

// The default heap, fetched again (and kept) when the stored handle is null.
inline HANDLE ProcessHeap() {
  if (hDefaultProcessHeap == nullptr) hDefaultProcessHeap = GetProcessHeap();
  return hDefaultProcessHeap;
}

// Bytes of a text of cch characters and its terminator; false when that does not fit a SIZE_T.
template <typename CharT>
inline bool TextBytes(size_t cch, SIZE_T* pcb) {
  return BlockBytes(cch, sizeof(CharT), sizeof(CharT), pcb) != FALSE;
}

// A zeroed block of cb bytes from the default heap, or null.
inline void* AllocZeroed(SIZE_T cb) {
  HANDLE hHeap = ProcessHeap();
  return hHeap != nullptr ? HeapAlloc(hHeap, HEAP_ZERO_MEMORY, cb) : nullptr;
}
// Releases a block of the default heap; a null block is nothing to release. FALSE, with the
// platform's last-error value, when the release fails.
inline BOOL Release(void* lpBlock) {
  if (lpBlock == nullptr) return TRUE;
  HANDLE hHeap = ProcessHeap();
  if (hHeap == nullptr) return FALSE;
  return HeapFree(hHeap, 0, lpBlock);
}

}  // namespace chronale
