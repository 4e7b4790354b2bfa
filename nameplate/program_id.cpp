#include "program_id.h"

#include <cstring>
#include <cwchar>

#include "module.h"
#include "nameplate32.h"
#include "sehguard.h"

namespace nameplate {
namespace {

wchar_t wszNullArgument[] =
    L"ERROR: The first string in the argument list passed into routine ProgramIDFromArgV is a null reference.\n";
wchar_t wszEmptyArgument[] =
    L"ERROR: The first string in the argument list passed into routine ProgramIDFromArgV is the empty string.\n";
wchar_t wszNoMemory[] = L"ERROR: Windows cannot allocate memory to the process.\n";

struct CopyRequest {
  NameSpan span;
  LPWSTR lpszBlock;
};

// Runs inside the guard: a failed allocation raises (HEAP_GENERATE_EXCEPTIONS), and so does
// a copy from an unreadable path.
void AllocateAndCopy(void *lpContext) {
  CopyRequest *lpRequest = (CopyRequest *)lpContext;
  size_t cbBlock = lpRequest->span.cchName * sizeof(wchar_t) + sizeof(wchar_t);
  LPWSTR lpszBlock =
      (LPWSTR)HeapAlloc(hDefaultProcessHeap, HEAP_ZERO_MEMORY | HEAP_GENERATE_EXCEPTIONS, cbBlock);
  std::memcpy(lpszBlock, lpRequest->span.lpszStart, lpRequest->span.cchName * sizeof(wchar_t));
  lpRequest->lpszBlock = lpszBlock;
}

}  // namespace

NameSpan FindProgramId(LPCWSTR lpszPath, size_t cchPath) {
  LPCWSTR lpszName = lpszPath;
  for (LPCWSTR lpszHit = wcsstr(lpszPath, L"\\"); lpszHit != nullptr; lpszHit = wcsstr(lpszHit + 1, L"\\"))
    lpszName = lpszHit + 1;

  LPCWSTR lpszEnd = lpszPath + cchPath;
  for (LPCWSTR lpszChar = lpszEnd - 1; lpszChar > lpszName; --lpszChar) {
    if (*lpszChar == L'.') {
      lpszEnd = lpszChar;
      break;
    }
  }
  return NameSpan{lpszName, (size_t)(lpszEnd - lpszName)};
}

LPWSTR ProgramIdFromPath(LPCWSTR lpszPath) {
  if (lpszPath == nullptr) return wszNullArgument;
  size_t cchPath = wcslen(lpszPath);
  if (cchPath == 0) return wszEmptyArgument;

  CopyRequest request{FindProgramId(lpszPath, cchPath), nullptr};
  DWORD dwLastError = 0;
  if (!sehguard::Run(AllocateAndCopy, &request, &dwLastError)) {
    SetLastError(dwLastError);
    return wszNoMemory;
  }
  return request.lpszBlock;
}

}  // namespace nameplate

/***********************************************************************
 *      NMPL_ProgramIDFromArgV_CDecl (Nameplate32.4)
 *
 * The program ID of lpszPath (caller-cleans). A path that ends in a backslash names no file:
 * its ID is empty (a block of one NUL).
 *
 * Returns a new default-heap block of the ID's length in bytes plus 2, which the caller may
 * release with HeapFree; or a static failure text (never to be released): for a NULL or
 * empty path with the last error untouched, for an exception while allocating or copying
 * with the exception's code as the last error.
 */
extern "C" LPWSTR __cdecl NMPL_ProgramIDFromArgV_CDecl(LPCWSTR lpszPath) {
  return nameplate::ProgramIdFromPath(lpszPath);
}

/***********************************************************************
 *      _NMPL_ProgramIDFromArgV_StdCall@4 (Nameplate32.5)
 *
 * The same as NMPL_ProgramIDFromArgV_CDecl, callee-cleans.
 */
extern "C" LPWSTR __stdcall NMPL_ProgramIDFromArgV_StdCall(LPCWSTR lpszPath) {
  return nameplate::ProgramIdFromPath(lpszPath);
}
