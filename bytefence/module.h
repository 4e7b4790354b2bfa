// Module state of Bytefence: the process's default heap, recorded at process attach.
#pragma once

#include <windows.h>

namespace bytefence {

extern HANDLE g_hDefaultHeap;

// The stored default heap; fetched again (and stored) when it is null. Null when none exists.
inline HANDLE DefaultHeap() {
  if (__builtin_expect(g_hDefaultHeap == nullptr, 0)) g_hDefaultHeap = GetProcessHeap();
  return g_hDefaultHeap;
}

}  // namespace bytefence
