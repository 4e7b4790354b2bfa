// FindTextA / FindTextW: does a token occur in a text.
#include "text_traits.h"
#include "twinery1.h"

namespace {

template <typename CharT>
BOOL FindTextT(const CharT* lpszText, const CharT* lpszToken) {
  if (lpszText == nullptr || lpszToken == nullptr || *lpszToken == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A plain search: leaves the last-error value alone whichever way it ends.
  twinery::Characters<CharT> chars;
  return twinery::FindFirst(lpszText, lpszToken, chars) != nullptr;
}

}  // namespace

/***********************************************************************
 *      FindTextA (Twinery1.25)
 *
 * Nonzero when lpszToken occurs in lpszText (exact, case-sensitive). Under a double-byte ANSI
 * code page of the calling thread the token must start where a character of the text starts.
 * An empty or null token, or a null text, gives FALSE with ERROR_INVALID_PARAMETER.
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
