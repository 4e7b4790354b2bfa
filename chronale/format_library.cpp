// LoadFormatStringLibrary_P6C / ChronaleErrorReported_P6C: the date templates' resource
// library, mapped as a data file from Chronale's own folder, and the report when it cannot be.
#include <windows.h>

#include <shlwapi.h>

#include <cstdio>
#include <cstring>

#include "basekit.h"
#include "block_size.h"
#include "chronale.h"
#include "chronale_private.h"
#include "formatstrings.h"

namespace chronale {

namespace {

const char kFormatStringsFile[] = FORMATSTRINGS_FILE_NAME;
const wchar_t kFormatStringsFileW[] = L"" FORMATSTRINGS_FILE_NAME;
// The full-name block: the system's path limit, terminator included.
constexpr size_t kFullNameBytes = MAX_PATH;
constexpr size_t kReportChars = 1024;

const char kReportFormat[] =
    "Routine LoadFormatStringLibrary_P6C is reporting an error.\n"
    "The error occurred while attempting to load message strings from a DLL.\n\n"
    "Library Name = %s\n";

// Chronale's own folder with a trailing backslash, in the block Basekit handed out, or null
// (last error set; nothing left to release).
char* OwnDirectory() {
  // Cleared first: when Basekit fails without a reason of its own Chronale's code stands in,
  // and a value some earlier call left must not pass for Basekit's.
  SetLastError(0);
  HeapText<char> path(GetDLLModuleNameA_ZR(hThisModule));
  if (!path) {
    if (GetLastError() == 0) SetLastError(CHRONALE_E_NO_DIRECTORY);
    return nullptr;
  }
  // Basekit asks for MAX_PATH characters and hands back what fits, cut short without a word
  // when the path is longer: what is left of a cut path ends in a piece of a folder's name,
  // which must not be taken for Chronale's file name. A path that fills the buffer may be cut,
  // and is refused as a folder too long for the full name is (a whole path of that length
  // leaves no room for it anyway).
  if (strlen(path.get()) >= MAX_PATH - 1) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  if (!PathRemoveFileSpecA(path.get())) {
    SetLastError(CHRONALE_E_NO_DIRECTORY);
    return nullptr;
  }
  // The path lost its file name, so the block has room for the backslash; null only when the
  // folder reaches the path limit.
  if (PathAddBackslashA(path.get()) == nullptr) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  return path.Take();
}

// A zeroed block with the folder and the library's file name, or null (last error set). A
// folder too long for the full name to fit the block is refused.
char* NewFullName(const char* lpszDirectory) {
  size_t cchDirectory = strlen(lpszDirectory);
  SIZE_T cbFullName = 0;
  if (!BlockBytes(cchDirectory, 1, sizeof(kFormatStringsFile), &cbFullName) || cbFullName > kFullNameBytes) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  char* lpszFullName = (char*)AllocZeroed(kFullNameBytes);
  if (lpszFullName == nullptr) {
    SetLastError(CHRONALE_E_NAME_ALLOC);
    return nullptr;
  }
  memcpy(lpszFullName, lpszDirectory, cchDirectory);
  memcpy(lpszFullName + cchDirectory, kFormatStringsFile, sizeof(kFormatStringsFile));
  return lpszFullName;
}

// The same full name in wide characters, from the module's own wide path: the narrow one
// holds the ANSI code page's rendering of the folder, in which a character the page lacks
// becomes a look-alike or a question mark ("Omega", "???"), and then names no file. False, with the reason, when it cannot be had or does
// not fit MAX_PATH characters.
bool WideFullName(wchar_t (&wszFullName)[MAX_PATH]) {
  DWORD cchPath = GetModuleFileNameW(hThisModule, wszFullName, MAX_PATH);
  if (cchPath == 0) return false;
  if (cchPath >= MAX_PATH || !PathRemoveFileSpecW(wszFullName) || PathAddBackslashW(wszFullName) == nullptr) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  size_t cchDirectory = wcslen(wszFullName);
  if (cchDirectory + ARRAYSIZE(kFormatStringsFileW) > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  memcpy(wszFullName + cchDirectory, kFormatStringsFileW, sizeof(kFormatStringsFileW));
  return true;
}

// The library mapped as a data file through its wide full name, or null with the reason. The
// file stays open for reading only while it is mapped and nobody may open it for writing: its
// string table, checked once, cannot change under a reader.
HMODULE MapFormatStrings() {
  wchar_t wszFullName[MAX_PATH];
  if (!WideFullName(wszFullName)) return nullptr;
  return LoadLibraryExW(wszFullName, nullptr, LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE);
}

void ReportMappingFailure(const char* lpszFullName, DWORD dwError) {
  char szMessage[kReportChars];
  int cch = _snprintf(szMessage, kReportChars - 1, kReportFormat, lpszFullName);
  szMessage[cch < 0 ? kReportChars - 1 : (size_t)cch] = 0;
  ReportSystemError(szMessage, dwError, 0);
  fErrorReported = 1;
}

}  // namespace

}  // namespace chronale

/***********************************************************************
 *      LoadFormatStringLibrary_P6C (Chronale.10)
 *
 * Maps "ReformatSysDate_P6C_FormatStrings.dll" from Chronale's own folder as a data file that
 * nobody may write while it is mapped, and returns its handle, which the caller keeps (every
 * call maps it again). The file is found and mapped by its wide name, so that any folder name
 * serves; the report names it in the ANSI code page. When the mapping fails, prints the reason on standard output, raises the flag
 * that ChronaleErrorReported_P6C reads and returns null. Other failures print nothing and
 * return null:
 *   Basekit's code, or CHRONALE_E_NO_DIRECTORY   Chronale's own path or folder not had
 *   ERROR_FILENAME_EXCED_RANGE                   the folder too long for the full name to fit
 *                                                MAX_PATH bytes (or characters), or Chronale's
 *                                                path too long to come whole
 *   CHRONALE_E_NAME_ALLOC                        the full-name block not allocated
 *   HeapFree's code                              a release failed (the other block and the
 *                                                mapping are released all the same)
 */
extern "C" HMODULE __cdecl LoadFormatStringLibrary_P6C(void) {
  using namespace chronale;
  HeapText<char> directory(OwnDirectory());
  if (!directory) return nullptr;
  HeapText<char> fullName(NewFullName(directory.get()));
  if (!fullName) return nullptr;
  HMODULE hLibrary = MapFormatStrings();
  if (hLibrary == nullptr) ReportMappingFailure(fullName.get(), GetLastError());
  if (fullName.Release() && directory.Release()) return hLibrary;
  // The first failed release is the reason; the rest is let go all the same.
  if (hLibrary != nullptr) {
    LastErrorKeeper keepReason;
    FreeLibrary(hLibrary);
  }
  return nullptr;
}

/***********************************************************************
 *      ChronaleErrorReported_P6C (Chronale.11)
 *
 * TRUE, clearing the flag, when LoadFormatStringLibrary_P6C printed a report since the last
 * call that returned TRUE; otherwise FALSE.
 */
extern "C" BOOL __cdecl ChronaleErrorReported_P6C(void) {
  if (chronale::fErrorReported == 0) return FALSE;
  chronale::fErrorReported = 0;
  return TRUE;
}
