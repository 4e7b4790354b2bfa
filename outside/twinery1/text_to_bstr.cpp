// TextToBstrA: a BSTR made from a narrow text, taking the text over unless told otherwise.
#include "block_size.h"
#include "twinery1_private.h"
#include "twinery1.h"

#include <oleauto.h>

namespace {

// The text converted with the ANSI code page into a new BSTR, or null (last error set).
BSTR ConvertToBstr(LPCSTR lpszText) {
  if (lpszText == nullptr || *lpszText == 0) {
    BSTR bstrEmpty = SysAllocStringLen(nullptr, 0);
    if (bstrEmpty == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return bstrEmpty;
  }
  int cchWide = MultiByteToWideChar(CP_ACP, 0, lpszText, -1, nullptr, 0);
  if (cchWide <= 0) return nullptr;
  // cchWide counts the terminator. A BSTR's block holds its byte length, then its characters
  // and terminator: a text whose block would not fit in 32 bits is refused here.
  SIZE_T cbBstr;
  if (!BlockBytes((ULONGLONG)cchWide, sizeof(OLECHAR), sizeof(DWORD), &cbBstr)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  BSTR bstrText = SysAllocStringLen(nullptr, (UINT)(cchWide - 1));
  if (bstrText == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (MultiByteToWideChar(CP_ACP, 0, lpszText, -1, bstrText, cchWide) != cchWide) {
    LastErrorKeeper keepReason;
    SysFreeString(bstrText);
    return nullptr;
  }
  return bstrText;
}

// Releases a text that was handed over. The empty text (a library's constant empty string,
// say) is not a block of ours and stays. A failed release is reported only when the
// conversion itself succeeded.
bool ReleaseHandedOverText(LPSTR lpszText) {
  if (lpszText == nullptr || *lpszText == 0) return true;
  return HeapFree(twinery::hDefaultProcessHeap, 0, lpszText);
}

}  // namespace

/***********************************************************************
 *      TextToBstrA (Twinery1.75)
 *
 * Returns a new BSTR holding lpszText converted with the ANSI code page (a null or empty text
 * gives an empty BSTR). With dwFlags 0 the text is handed over: a non-empty text, a block of
 * the default process heap, is released here exactly once, whether or not the conversion
 * succeeds; an empty text is never released. TWINERY_KEEP_TEXT leaves the text to the caller.
 * Null on failure:
 *   ERROR_INVALID_FLAGS      a flag other than TWINERY_KEEP_TEXT (the text is not touched)
 *   ERROR_NOT_ENOUGH_MEMORY  the BSTR could not be allocated
 *   the conversion's or HeapFree's own code otherwise (the BSTR is then freed again)
 */
extern "C" BSTR __cdecl TextToBstrA(LPSTR lpszText, DWORD dwFlags) {
  if ((dwFlags & ~TWINERY_KEEP_TEXT) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return nullptr;
  }
  BSTR bstrText = ConvertToBstr(lpszText);
  if ((dwFlags & TWINERY_KEEP_TEXT) != 0) return bstrText;

  if (bstrText == nullptr) {
    LastErrorKeeper keepReason;
    ReleaseHandedOverText(lpszText);
    return nullptr;
  }
  if (!ReleaseHandedOverText(lpszText)) {
    LastErrorKeeper keepReason;
    SysFreeString(bstrText);
    return nullptr;
  }
  return bstrText;
}
