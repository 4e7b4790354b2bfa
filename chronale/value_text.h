// Text of one template value: an unsigned decimal with a least width and a fill character, or
// a name right-aligned in a least width with spaces, never cut. The same output for both
// character widths.
#pragma once

#include <cstddef>

namespace chronale {

// Writes uValue into lpOut (room for cchOut characters, terminator included) and returns the
// characters written before the terminator. At least cchMinWidth characters, filled on the left
// with chFill.
template <typename CharT>
size_t FormatUnsigned(CharT* lpOut, size_t cchOut, unsigned uValue, unsigned cchMinWidth,
                      char chFill) {
  CharT szDigits[16];
  size_t cchDigits = 0;
  do {
    szDigits[cchDigits++] = (CharT)('0' + uValue % 10);
    uValue /= 10;
  } while (uValue != 0);
  size_t cchFill = cchMinWidth > cchDigits ? cchMinWidth - cchDigits : 0;
  size_t cchWritten = 0;
  for (; cchFill > 0 && cchWritten + 1 < cchOut; --cchFill) lpOut[cchWritten++] = (CharT)chFill;
  while (cchDigits > 0 && cchWritten + 1 < cchOut) lpOut[cchWritten++] = szDigits[--cchDigits];
  lpOut[cchWritten] = 0;
  return cchWritten;
}

// Writes lpszName into lpOut right-aligned in at least cchMinWidth characters (spaces on the
// left) and returns the characters written before the terminator.
template <typename CharT>
size_t FormatName(CharT* lpOut, size_t cchOut, const CharT* lpszName, unsigned cchMinWidth) {
  size_t cchName = 0;
  while (lpszName[cchName] != 0) ++cchName;
  size_t cchFill = cchMinWidth > cchName ? cchMinWidth - cchName : 0;
  size_t cchWritten = 0;
  for (; cchFill > 0 && cchWritten + 1 < cchOut; --cchFill) lpOut[cchWritten++] = (CharT)' ';
  for (size_t i = 0; i < cchName && cchWritten + 1 < cchOut; ++i) lpOut[cchWritten++] = lpszName[i];
  lpOut[cchWritten] = 0;
  return cchWritten;
}

}  // namespace chronale
