// Module state of the kernel-wrapper library: the process's default heap, recorded at process
// attach, and the constant empty strings returned by the routines whose success is never empty.
#pragma once

#include <windows.h>

#include "block_size.h"

namespace basekit {

// Defined here, not only declared, so that every routine reads it straight from the library's
// data (a declaration alone makes clang read it through a pointer, as data another image might own).
inline HANDLE hDefaultProcessHeap = nullptr;

extern const char kEmptyA[1];
extern const wchar_t kEmptyW[1];

// The stored default heap; fetched again (and stored) when it is null. Null when none exists.
// Only FreeDfltHeapBuf_P6C and the string copies are documented to fetch it again, and only
// they call this; every other routine uses the stored handle as it stands, since the entry
// point refuses to load without one.
inline HANDLE DefaultHeap() {
  if (hDefaultProcessHeap == nullptr) hDefaultProcessHeap = GetProcessHeap();
  return hDefaultProcessHeap;
}

// cUnits * cbUnit + cbExtra bytes as the signed size the heap routines take (BlockBytes, then
// at most 0x7FFFFFFF), or false when the size does not fit.
inline bool HeapBytes(ULONGLONG cUnits, SIZE_T cbUnit, SIZE_T cbExtra, LONG* lpcbSize) {
  SIZE_T cbSize;
  if (!BlockBytes(cUnits, cbUnit, cbExtra, &cbSize) || cbSize > (SIZE_T)MAXLONG) return false;
  *lpcbSize = (LONG)cbSize;
  return true;
}

}  // namespace basekit
