// SpellWeekDayA_ZR / SpellWeekDayW_ZR: one day of the week from the user's calendar, in the
// locale's case or upper-cased under the user's character-type locale.
#include <windows.h>

#include <cwctype>
#include <mbctype.h>
#include <mbstring.h>

#include "date_info.h"
#include "chronale_private.h"
#include "text_traits.h"

namespace chronale {

namespace {

bool IsUpperStyle(unsigned uStyle) { return uStyle == CHRONALE_DAY_FULL_UPPER || uStyle == CHRONALE_DAY_ABBR_UPPER; }

bool IsAbbreviatedStyle(unsigned uStyle) {
  return uStyle == CHRONALE_DAY_ABBREVIATED || uStyle == CHRONALE_DAY_ABBR_UPPER;
}

// Upper-cases the first cch bytes. A double-byte character is converted as one, so that its
// trail byte is never taken for a letter of its own.
void UpperCaseInPlace(char* lpsz, size_t cch) {
  for (size_t i = 0; i < cch; ++i) {
    unsigned char chLead = (unsigned char)lpsz[i];
    if (_ismbblead(chLead) && i + 1 < cch && lpsz[i + 1] != 0) {
      unsigned uUpper = _mbctoupper(((unsigned)chLead << 8) | (unsigned char)lpsz[i + 1]);
      lpsz[i] = (char)(uUpper >> 8);
      lpsz[i + 1] = (char)uUpper;
      ++i;
    } else {
      lpsz[i] = (char)_mbctoupper(chLead);
    }
  }
}

void UpperCaseInPlace(wchar_t* lpsz, size_t cch) {
  for (size_t i = 0; i < cch; ++i) lpsz[i] = (wchar_t)towupper(lpsz[i]);
}

template <typename CharT>
CharT* SpellWeekDayT(int iDayIndex, unsigned uStyle) {
  if (iDayIndex < 0 || iDayIndex > 6) return nullptr;
  if (IsUpperStyle(uStyle) && !TextTraits<CharT>::InstallUserCtypeLocale()) {
    SetLastError(CHRONALE_E_LOCALE);
    return nullptr;
  }
  HeapText<CharT> name((CharT*)AllocZeroed(kNameChars * sizeof(CharT)));
  if (!name) {
    SetLastError(CHRONALE_E_WEEKDAY_ALLOC);
    return nullptr;
  }
  if (uStyle > CHRONALE_DAY_ABBR_UPPER) {
    if (name.Release()) SetLastError(CHRONALE_E_BAD_STYLE);
    return nullptr;
  }
  CALTYPE calType = (IsAbbreviatedStyle(uStyle) ? CAL_SABBREVDAYNAME1 : CAL_SDAYNAME1) + iDayIndex;
  int cchWritten = TextTraits<CharT>::CalendarInfo(calType, name.get(), kNameChars);
  if (cchWritten == 0) return nullptr;
  // The count includes the terminator; the block keeps one character more.
  SIZE_T cbShrunk = 0;
  CharT* lpszShrunk = TextBytes<CharT>((size_t)cchWritten, &cbShrunk)
                          ? (CharT*)HeapReAlloc(DefaultHeap(), 0, name.get(), cbShrunk)
                          : nullptr;
  if (lpszShrunk == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  name.Take();  // the resized block is lpszShrunk
  if (IsUpperStyle(uStyle)) UpperCaseInPlace(lpszShrunk, (size_t)cchWritten - 1);
  return lpszShrunk;
}

}  // namespace

}  // namespace chronale

/***********************************************************************
 *      SpellWeekDayA_ZR (Chronale.2)
 *
 * Returns a new default-heap block holding the name of day iDayIndex (0 Monday to 6 Sunday)
 * from the user's calendar: uStyle CHRONALE_DAY_FULL or CHRONALE_DAY_ABBREVIATED in the
 * locale's case, CHRONALE_DAY_FULL_UPPER or CHRONALE_DAY_ABBR_UPPER upper-cased under the
 * user's character-type locale, which stays installed in the run-time library afterwards.
 * Null on failure:
 *   (last error untouched)     iDayIndex outside 0 to 6
 *   CHRONALE_E_LOCALE          the user's locale could not be installed (upper-case styles)
 *   CHRONALE_E_WEEKDAY_ALLOC   the name block not allocated
 *   CHRONALE_E_BAD_STYLE       uStyle above 3
 *   the system's code          the look-up or the block's resize failed
 */
extern "C" LPSTR __cdecl SpellWeekDayA_ZR(int iDayIndex, unsigned uStyle) {
  return chronale::SpellWeekDayT<char>(iDayIndex, uStyle);
}

/***********************************************************************
 *      SpellWeekDayW_ZR (Chronale.3)
 *
 * Wide form of SpellWeekDayA_ZR.
 */
extern "C" LPWSTR __cdecl SpellWeekDayW_ZR(int iDayIndex, unsigned uStyle) {
  return chronale::SpellWeekDayT<wchar_t>(iDayIndex, uStyle);
}
