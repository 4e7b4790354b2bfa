// Module state of the kernel-wrapper library: the process's default heap, recorded at process
// attach, and the constant empty strings returned by the routines whose success is never empty.
#pragma once

#include <windows.h>

namespace basekit {

extern HANDLE hDefaultProcessHeap;

extern const char kEmptyA[1];
extern const wchar_t kEmptyW[1];

// The stored default heap; fetched again (and stored) when it is null. Null when none exists.
inline HANDLE DefaultHeap() {
  if (hDefaultProcessHeap == nullptr) hDefaultProcessHeap = GetProcessHeap();
  return hDefaultProcessHeap;
}

}  // namespace basekit
