// Module state of Chronale (written by DllMain, the report flag aside), the small helpers every
// routine of the library shares, and the routines its exports share.
#pragma once

#include <windows.h>

#include "block_size.h"
#include "last_error_keeper.h"

namespace chronale {

// Defined here, not only declared, so that every routine reads them straight from the
// library's data (a declaration alone makes clang read them through a pointer, as data another
// image might own).
// Chronale's own module handle, stored on every notification of DllMain.
inline HMODULE hThisModule = nullptr;
// The process's default heap, taken at process attach: the heap of every block Chronale hands
// out or releases.
inline HANDLE hDefaultProcessHeap = nullptr;
// 1 after a printed report of a format-strings library that could not be mapped; cleared by
// ChronaleErrorReported_P6C.
inline volatile LONG fErrorReported = 0;

// The library's constant empty strings: the failure result of the template routines. In the
// read-only section, never written, never released (TextTraits<CharT>::Empty() hands them out).
extern const char szEmptyA[1];
extern const wchar_t szEmptyW[1];

// The default heap, fetched again (and kept) when the stored handle is null.
inline HANDLE DefaultHeap() {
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
  HANDLE hHeap = DefaultHeap();
  return hHeap != nullptr ? HeapAlloc(hHeap, HEAP_ZERO_MEMORY, cb) : nullptr;
}
// Releases a block of the default heap; a null block is nothing to release. FALSE, with the
// platform's last-error value, when the release fails.
inline BOOL Release(void* lpBlock) {
  if (lpBlock == nullptr) return TRUE;
  HANDLE hHeap = DefaultHeap();
  if (hHeap == nullptr) return FALSE;
  return HeapFree(hHeap, 0, lpBlock);
}

// A block of the default heap with one owner. Released when the owner goes, keeping the
// caller's last error (a clean-up must not change the reason being returned); Release() is the
// checked release, for where a failed release is itself the reason. Null holds nothing.
template <typename T>
class HeapText {
 public:
  HeapText() = default;
  explicit HeapText(T* lpBlock) : m_lpBlock(lpBlock) {}
  ~HeapText() { Drop(); }
  HeapText(const HeapText&) = delete;
  HeapText& operator=(const HeapText&) = delete;
  HeapText(HeapText&& other) : m_lpBlock(other.Take()) {}
  HeapText& operator=(HeapText&& other) {
    if (this != &other) {
      Drop();
      m_lpBlock = other.Take();
    }
    return *this;
  }

  T* get() const { return m_lpBlock; }
  explicit operator bool() const { return m_lpBlock != nullptr; }
  // Hands the block over (or lets it go where the platform took it, as a resize does).
  T* Take() {
    T* lpBlock = m_lpBlock;
    m_lpBlock = nullptr;
    return lpBlock;
  }
  // Releases the block now; FALSE with the platform's reason when that fails. Either way the
  // owner holds nothing afterwards.
  BOOL Release() { return chronale::Release(Take()); }

 private:
  void Drop() {
    if (m_lpBlock == nullptr) return;
    LastErrorKeeper keepReason;
    chronale::Release(Take());
  }

  T* m_lpBlock = nullptr;
};

// The template engine behind ReformatSysDateA_P6C / ReformatSysDateW_P6C and the time-now
// routines.
template <typename CharT>
CharT* ReformatSysDateT(const SYSTEMTIME* lpDate, const CharT* lpszTemplate);

// The library's one report to the user: a message and a system error code with the system's
// text for it, printed on standard output. lpszMessage may be null. iRadix 1 shows the code in
// decimal, 2 in octal, anything else in hexadecimal. Returns 1, or 0 when the system's text
// could not be released.
int ReportSystemError(const char* lpszMessage, DWORD dwCode, int iRadix);

}  // namespace chronale
