// FindTextA / FindTextW: does a token occur in a text.
#include "kernels.h"
#include "text_unit.h"
#include "twinery1_private.h"
#include "twinery1.h"

namespace {

template <typename CharT>
BOOL FindTextT(const CharT* lpszText, const CharT* lpszToken) {
  if (lpszText == nullptr || lpszToken == nullptr || textunit::UnitAt(lpszToken) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if constexpr (sizeof(CharT) == 1) {
    return twinery::g_pKernels->pContainsA(lpszText, lpszToken);
  } else {
    return twinery::g_pKernels->pContainsW(lpszText, lpszToken);
  }
}

}  // namespace

/***********************************************************************
 *      FindTextA (Twinery1.25)
 *
 * Nonzero when lpszToken occurs in lpszText (exact, case-sensitive). Under a double-byte ANSI
 * code page of the calling thread the token must start where a character of the text starts.
 * An empty or null token, or a null text, gives FALSE with ERROR_INVALID_PARAMETER; otherwise
 * the last-error value is left alone.
 */
extern "C" BOOL __cdecl FindTextA(LPCSTR lpszText, LPCSTR lpszToken) {
  return FindTextT(lpszText, lpszToken);
}

/***********************************************************************
 *      FindTextW (Twinery1.28)
 *
 * Wide form of FindTextA.
 */
extern "C" BOOL __cdecl FindTextW(LPCWSTR lpszText, LPCWSTR lpszToken) {
  return FindTextT(lpszText, lpszToken);
}
