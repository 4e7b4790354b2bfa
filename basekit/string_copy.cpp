// String copies in new default-heap blocks; the constant empty string on failure.
#include "flavour.h"
#include "basekit_private.h"
#include "text_traits.h"

#include <cstring>

namespace basekit {
namespace {

// The copy's block: zero-filled, so the terminator is already in place.
void* CopyBlock(HANDLE hHeap, LONG cbSize) {
#if BASEKIT_OLDER
  return HeapAlloc(hHeap, HEAP_ZERO_MEMORY, (SIZE_T)cbSize);
#else
  (void)hHeap;
  return AllocDfltHeapBufSEH_P6C(cbSize);
#endif
}

template <class T>
typename T::Char* CopyToNewBuf(const typename T::Char* lpszSource) {
  using Char = typename T::Char;
  Char* lpEmpty = (Char*)T::Empty();
  if (lpszSource == nullptr) {
    SetLastError(BASEKIT_E_NULL_SOURCE);
    return lpEmpty;
  }
  SIZE_T cchSource = T::Length(lpszSource);
  if (cchSource == 0) {
    SetLastError(BASEKIT_E_EMPTY_SOURCE);
    return lpEmpty;
  }
  HANDLE hHeap = DefaultHeap();
  if (hHeap == nullptr) return lpEmpty;
  // A size that does not fit is a block that cannot be had, as is a failed allocation.
  LONG cbCopy;
  Char* lpCopy = nullptr;
  if (HeapBytes(cchSource, sizeof(Char), sizeof(Char), &cbCopy)) lpCopy = (Char*)CopyBlock(hHeap, cbCopy);
  if (lpCopy == nullptr) {
    SetLastError(BASEKIT_E_COPY_ALLOC);
    return lpEmpty;
  }
  memcpy(lpCopy, lpszSource, cchSource * sizeof(Char));
  return lpCopy;
}

}  // namespace
}  // namespace basekit

/***********************************************************************
 *              CopyStringToNewBufA_P6C
 */
LPSTR BKAPI CopyStringToNewBufA_P6C(LPCSTR lpszSource) {
  return basekit::CopyToNewBuf<basekit::NarrowText>(lpszSource);
}

/***********************************************************************
 *              CopyStringToNewBufW_P6C
 */
LPWSTR BKAPI CopyStringToNewBufW_P6C(LPCWSTR lpszSource) {
  return basekit::CopyToNewBuf<basekit::WideText>(lpszSource);
}
