// Module state of Bytefence: the process's default heap, recorded at process attach.
#pragma once

#include <windows.h>

namespace bytefence {

extern HANDLE hDefaultProcessHeap;

// The stored default heap; fetched again (and stored) when it is null. Null when none exists.
inline HANDLE DefaultHeap() {
  if (__builtin_expect(hDefaultProcessHeap == nullptr, 0)) hDefaultProcessHeap = GetProcessHeap();
  return hDefaultProcessHeap;
}

}  // namespace bytefence
