// Module state of Twinery1: the process's default heap, recorded at process attach.
#pragma once

#include <windows.h>

#include "last_error_keeper.h"

namespace twinery {

// Set once by DllMain; every block this library hands out or takes over lives there.
extern HANDLE g_hDefaultHeap;

// The default heap, fetched again when the stored handle is null.
inline HANDLE DefaultHeap() {
  if (g_hDefaultHeap == nullptr) g_hDefaultHeap = GetProcessHeap();
  return g_hDefaultHeap;
}

}  // namespace twinery
