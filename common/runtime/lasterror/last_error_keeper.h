// Keeps the caller's last-error value across a scope: the platform calls made to report, or to
// clean up while failing, must not overwrite the reason the caller is about to see.
#pragma once

#include <windows.h>

class LastErrorKeeper {
 public:
  LastErrorKeeper() : m_dwLastError(GetLastError()) {}
  ~LastErrorKeeper() { SetLastError(m_dwLastError); }
  LastErrorKeeper(const LastErrorKeeper&) = delete;
  LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

 private:
  DWORD m_dwLastError;
};
