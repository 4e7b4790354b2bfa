#include "program_id.h"

#include <cstring>
#include <cwchar>

#include "block_size.h"
#include "nameplate32_private.h"
#include "nameplate32.h"
#include "seh_guard.h"

namespace nameplate {
namespace {

// The failure texts are handed out through the exports' non-const result, but they are
// constants: they sit in the read-only section, so that a caller who writes into one faults
// instead of rewriting the message for every later call.
const wchar_t wszNullArgument[] =
    L"ERROR: The first string in the argument list passed into routine ProgramIDFromArgV is a null reference.\n";
const wchar_t wszEmptyArgument[] =
    L"ERROR: The first string in the argument list passed into routine ProgramIDFromArgV is the empty string.\n";
const wchar_t wszNoMemory[] = L"ERROR: Windows cannot allocate memory to the process.\n";

LPWSTR FailureText(const wchar_t *lpszText) { return const_cast<LPWSTR>(lpszText); }

struct CopyJob {
  NameSpan span;
  SIZE_T cbBlock;  // the ID's bytes and the terminating NUL
};

// Runs inside the guard: a failed allocation raises (HEAP_GENERATE_EXCEPTIONS), and so does
// a copy from an unreadable path. The zeroed last two bytes are the terminating NUL.
ULONG_PTR __cdecl AllocateAndCopy(void *lpContext) {
  const CopyJob *lpJob = (const CopyJob *)lpContext;
  LPWSTR lpszBlock =
      (LPWSTR)HeapAlloc(hDefaultProcessHeap, HEAP_ZERO_MEMORY | HEAP_GENERATE_EXCEPTIONS, lpJob->cbBlock);
  std::memcpy(lpszBlock, lpJob->span.lpszStart, lpJob->cbBlock - sizeof(wchar_t));
  return (ULONG_PTR)lpszBlock;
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
  if (lpszPath == nullptr) return FailureText(wszNullArgument);
  size_t cchPath = wcslen(lpszPath);
  if (cchPath == 0) return FailureText(wszEmptyArgument);

  CopyJob job = {FindProgramId(lpszPath, cchPath), 0};
  if (!BlockBytes(job.span.cchName, sizeof(wchar_t), sizeof(wchar_t), &job.cbBlock)) {
    // A block that no heap can hold fails as the allocation would.
    SetLastError((DWORD)STATUS_NO_MEMORY);
    return FailureText(wszNoMemory);
  }
  ULONG_PTR lpBlock = 0;
  DWORD dwLastError = 0;
  if (SehGuardCall(AllocateAndCopy, &job, nullptr, nullptr, &lpBlock, &dwLastError)) {
    SetLastError(dwLastError);
    return FailureText(wszNoMemory);
  }
  return (LPWSTR)lpBlock;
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
