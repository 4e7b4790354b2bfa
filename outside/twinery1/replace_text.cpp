// ReplaceTextA / ReplaceTextW: a new default-heap text with every occurrence of a find text
// replaced.
#include "kernels.h"
#include "text_unit.h"
#include "twinery1_private.h"
#include "twinery1.h"

namespace {

template <typename CharT>
CharT* ReplaceTextT(const CharT* lpszSource, const CharT* lpszFind, const CharT* lpszReplacement) {
  if (lpszSource == nullptr || lpszFind == nullptr || lpszReplacement == nullptr || textunit::UnitAt(lpszFind) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if constexpr (sizeof(CharT) == 1) {
    return twinery::g_pKernels->pReplaceAllA(twinery::hDefaultProcessHeap, lpszSource, lpszFind, lpszReplacement);
  } else {
    return twinery::g_pKernels->pReplaceAllW(twinery::hDefaultProcessHeap, lpszSource, lpszFind, lpszReplacement);
  }
}

}  // namespace

/***********************************************************************
 *      ReplaceTextA (Twinery1.32)
 *
 * Returns a new block of the default process heap, exactly the size of the result and its
 * terminator, holding lpszSource with every occurrence of lpszFind replaced by
 * lpszReplacement (one pass, left to right, no overlap; replacements are not searched again).
 * Under a double-byte ANSI code page of the calling thread an occurrence starts where a
 * character of the source starts.
 * The source is neither changed nor released. Null on failure:
 *   ERROR_INVALID_PARAMETER   a null argument, or an empty find text
 *   ERROR_ARITHMETIC_OVERFLOW the result would not fit in 32 bits of bytes
 *   ERROR_NOT_ENOUGH_MEMORY   the block could not be allocated
 * The last-error value is left alone on success.
 */
extern "C" LPSTR __cdecl ReplaceTextA(LPCSTR lpszSource, LPCSTR lpszFind, LPCSTR lpszReplacement) {
  return ReplaceTextT(lpszSource, lpszFind, lpszReplacement);
}

/***********************************************************************
 *      ReplaceTextW (Twinery1.33)
 *
 * Wide form of ReplaceTextA.
 */
extern "C" LPWSTR __cdecl ReplaceTextW(LPCWSTR lpszSource, LPCWSTR lpszFind,
                                       LPCWSTR lpszReplacement) {
  return ReplaceTextT(lpszSource, lpszFind, lpszReplacement);
}
