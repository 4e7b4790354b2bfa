// The process's current directory in a new default-heap block; the constant empty string of
// the routine's character size on failure.
#include "flavour.h"
#include "basekit_private.h"
#include "text_traits.h"
#include "work_buffer.h"

namespace basekit {
namespace {

const DWORD kFirstCapacity = MAX_PATH;  // characters

// The final trim: the ANSI form only shrinks, the wide form always resizes.
inline bool TrimNeeded(const NarrowText&, LONG cbFinal, LONG cbBuffer) { return cbFinal < cbBuffer; }
inline bool TrimNeeded(const WideText&, LONG, LONG) { return true; }

template <class T>
typename T::Char* CurrentDir(int iBackslashMode) {
  using Char = typename T::Char;
  const Char* lpEmpty = T::Empty();
  LONG cbBuffer = (LONG)(kFirstCapacity * sizeof(Char));
  Char* lpBuf = (Char*)WorkAlloc(cbBuffer);
  if (lpBuf == nullptr) {
    WorkBufferFailed();
    return (Char*)lpEmpty;
  }
  DWORD dwCapacity = kFirstCapacity;
  DWORD cchDir = T::CurrentDirectory(dwCapacity, lpBuf);
  if (cchDir > dwCapacity) {
    // Too long: cchDir is the size it needs, terminator included. Two characters to spare.
    Char* lpGrown = nullptr;
    if (HeapBytes(cchDir, sizeof(Char), 2 * sizeof(Char), &cbBuffer))
      lpGrown = (Char*)WorkGrow(lpBuf, cbBuffer);
    else
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // a size no heap can give
    if (lpGrown == nullptr) {
      WorkBufferFailed();
      WorkFree(lpBuf);
      return (Char*)lpEmpty;
    }
    lpBuf = lpGrown;
    dwCapacity = cchDir;
    cchDir = T::CurrentDirectory(dwCapacity, lpBuf);
  }
  if (cchDir == 0 || cchDir > dwCapacity) {
    WorkFree(lpBuf);
    return (Char*)lpEmpty;
  }
  DWORD cchFinal = cchDir + 1;
  if (iBackslashMode != BASEKIT_NO_BACKSLASH) {
    // A backslash goes on only while it and the terminator fit MAX_PATH characters, as
    // PathAddBackslash is documented to work; some implementations also append to a
    // directory of MAX_PATH - 1 characters, writing the terminator past the first buffer.
    if (cchDir + 2 <= MAX_PATH) T::AddBackslash(lpBuf);
    cchFinal = cchDir + 2;
  }
  // No wrap: cchDir is within dwCapacity, MAX_PATH or a capacity whose size with two
  // characters more was checked above.
  LONG cbFinal = (LONG)(cchFinal * sizeof(Char));
  if (!TrimNeeded(T(), cbFinal, cbBuffer)) return lpBuf;
  Char* lpTrimmed = (Char*)ReAllocDfltHeapBufSEH_P6C(lpBuf, cbFinal);
  if (lpTrimmed == nullptr) WorkFree(lpBuf);
  return lpTrimmed;
}

}  // namespace
}  // namespace basekit

/***********************************************************************
 *              GetCWDA_P6C
 *
 * The current directory; mode 2 without a trailing backslash, any other with one.
 */
LPSTR BKAPI GetCWDA_P6C(int iBackslashMode) {
  return basekit::CurrentDir<basekit::NarrowText>(iBackslashMode);
}

/***********************************************************************
 *              GetCWDW_P6C
 */
LPWSTR BKAPI GetCWDW_P6C(int iBackslashMode) {
  return basekit::CurrentDir<basekit::WideText>(iBackslashMode);
}
