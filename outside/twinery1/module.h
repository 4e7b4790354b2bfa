// Module state of Twinery1: the process's default heap, recorded at process attach.
#pragma once

#include <windows.h>

namespace twinery {

// Set once by DllMain; every block this library hands out or takes over lives there.
extern HANDLE g_hDefaultHeap;

// The default heap, fetched again when the stored handle is null.
inline HANDLE DefaultHeap() {
  if (g_hDefaultHeap == nullptr) g_hDefaultHeap = GetProcessHeap();
  return g_hDefaultHeap;
}

// Keeps the caller's last-error value across a scope (platform calls made to report or clean
// up must not overwrite the reason the caller is about to see).
class LastErrorKeeper {
 public:
  LastErrorKeeper() : m_dwLastError(GetLastError()) {}
  ~LastErrorKeeper() { SetLastError(m_dwLastError); }
  LastErrorKeeper(const LastErrorKeeper&) = delete;
  LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

 private:
  DWORD m_dwLastError;
};

}  // namespace twinery
