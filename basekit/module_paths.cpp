// Module and program paths, each in a new default-heap block trimmed to its string.
#include "flavour.h"
#include "basekit_private.h"
#include "text_traits.h"
#include "work_buffer.h"

namespace basekit {
namespace {

const DWORD kMaxPathChars = MAX_PATH;  // 260

template <class T>
typename T::Char* ModuleFileName(HMODULE hModule) {
  using Char = typename T::Char;
  Char* lpBuf = (Char*)WorkAlloc(kMaxPathChars * sizeof(Char));
  if (lpBuf == nullptr) {
    WorkBufferFailed();
    return nullptr;
  }
  DWORD cchName = T::ModuleFileName(hModule, lpBuf, kMaxPathChars);
  if (cchName == 0) {
    WorkFree(lpBuf);
    return nullptr;
  }
  // A name that did not fit comes back cut at 260 characters, and GetModuleFileName may leave
  // it unterminated. The older build's trim does not zero the character it adds: terminate
  // the name here in both builds.
  LONG cbName;
  Char* lpTrimmed = nullptr;
  if (HeapBytes(cchName, sizeof(Char), sizeof(Char), &cbName))
    lpTrimmed = (Char*)ModuleNameTrim(lpBuf, cbName);
  else
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // a size no heap can give
  if (lpTrimmed == nullptr) {
    WorkFree(lpBuf);
    return nullptr;
  }
  lpTrimmed[cchName] = 0;
  return lpTrimmed;
}

#if !BASEKIT_OLDER

// lpBuf trimmed to its string and terminator; released (null) when that fails.
template <class T>
typename T::Char* TrimToString(typename T::Char* lpBuf) {
  // No wrap: the string lies within the name's block.
  LONG cbString = (LONG)((T::Length(lpBuf) + 1) * sizeof(typename T::Char));
  void* lpTrimmed = ReAllocDfltHeapBufSEH_P6C(lpBuf, cbString);
  if (lpTrimmed == nullptr) WorkFree(lpBuf);
  return (typename T::Char*)lpTrimmed;
}

template <class T>
typename T::Char* ProgramBareName() {
  typename T::Char* lpName = ModuleFileName<T>(nullptr);
  if (lpName == nullptr) return nullptr;
  T::StripPath(lpName);
  return TrimToString<T>(lpName);
}

template <class T>
typename T::Char* ProgramDir(int iBackslashMode) {
  typename T::Char* lpName = ModuleFileName<T>(nullptr);
  if (lpName == nullptr) return nullptr;
  T::RemoveFileSpec(lpName);
  if (iBackslashMode != BASEKIT_NO_BACKSLASH && T::AddBackslash(lpName) == nullptr) {
    WorkFree(lpName);
    return nullptr;
  }
  return TrimToString<T>(lpName);
}

#endif  // !BASEKIT_OLDER

}  // namespace
}  // namespace basekit

/***********************************************************************
 *              GetDLLModuleNameA_ZR
 *
 * The full file name of a module (null: the program's executable), or null.
 */
LPSTR BKAPI GetDLLModuleNameA_ZR(HMODULE hModule) {
  return basekit::ModuleFileName<basekit::NarrowText>(hModule);
}

/***********************************************************************
 *              GetDLLModuleNameW_ZR
 */
LPWSTR BKAPI GetDLLModuleNameW_ZR(HMODULE hModule) {
  return basekit::ModuleFileName<basekit::WideText>(hModule);
}

#if !BASEKIT_OLDER

/***********************************************************************
 *              GetProgramFQFNA_P6C
 *
 * The full path of the program's executable, or null.
 */
LPSTR BKAPI GetProgramFQFNA_P6C(void) {
  return basekit::ModuleFileName<basekit::NarrowText>(nullptr);
}

/***********************************************************************
 *              GetProgramFQFNW_P6C
 */
LPWSTR BKAPI GetProgramFQFNW_P6C(void) {
  return basekit::ModuleFileName<basekit::WideText>(nullptr);
}

/***********************************************************************
 *              GetProgramUQFNA_P6C
 *
 * The executable's file name without its directory, or null.
 */
LPSTR BKAPI GetProgramUQFNA_P6C(void) {
  return basekit::ProgramBareName<basekit::NarrowText>();
}

/***********************************************************************
 *              GetProgramUQFNW_P6C
 */
LPWSTR BKAPI GetProgramUQFNW_P6C(void) {
  return basekit::ProgramBareName<basekit::WideText>();
}

/***********************************************************************
 *              GetProgramDirA_P6C
 *
 * The executable's directory; mode 2 without a trailing backslash, any other with one.
 */
LPSTR BKAPI GetProgramDirA_P6C(int iBackslashMode) {
  return basekit::ProgramDir<basekit::NarrowText>(iBackslashMode);
}

/***********************************************************************
 *              GetProgramDirW_P6C
 */
LPWSTR BKAPI GetProgramDirW_P6C(int iBackslashMode) {
  return basekit::ProgramDir<basekit::WideText>(iBackslashMode);
}

#endif  // !BASEKIT_OLDER
