// GetDateInfoA_P6C / GetDateInfoW_P6C: the four names of a date from the user's calendar.
#include "date_info.h"

#include "chronale_private.h"

namespace chronale {

namespace {

constexpr int kNameCount = 4;

// The calendar types of the record's names, in field order.
void NameTypes(const SYSTEMTIME& date, unsigned dayIndex, CALTYPE (&calTypes)[kNameCount]) {
  calTypes[0] = CAL_SABBREVMONTHNAME1 + date.wMonth - 1;
  calTypes[1] = CAL_SMONTHNAME1 + date.wMonth - 1;
  calTypes[2] = CAL_SABBREVDAYNAME1 + dayIndex;
  calTypes[3] = CAL_SDAYNAME1 + dayIndex;
}

template <typename DateInfoT, typename CharT>
void StoreName(DateInfoT& info, int iField, CharT* lpszName) {
  switch (iField) {
    case 0: info.lpszAbbrMonthName = lpszName; break;
    case 1: info.lpszMonthName = lpszName; break;
    case 2: info.lpszAbbrDayName = lpszName; break;
    default: info.lpszDayName = lpszName; break;
  }
}

}  // namespace

template <typename CharT>
typename TextTraits<CharT>::DateInfo GetDateInfoT(const SYSTEMTIME* lpDate) {
  typename TextTraits<CharT>::DateInfo info = {lpDate, nullptr, nullptr, nullptr, nullptr};
  if (lpDate->wMonth < 1 || lpDate->wMonth > 13) {
    SetLastError(CHRONALE_E_BAD_MONTH);
    return info;
  }
  unsigned dayIndex = DayIndexOf(lpDate->wDayOfWeek);
  if (dayIndex > 6) {
    SetLastError(CHRONALE_E_BAD_WEEKDAY);
    return info;
  }
  HeapText<CharT> blocks[kNameCount];
  for (HeapText<CharT>& block : blocks) {
    block = HeapText<CharT>((CharT*)AllocZeroed(kNameChars * sizeof(CharT)));
    if (!block) {
      SetLastError(CHRONALE_E_NAME_ALLOC);
      return info;
    }
  }
  CALTYPE calTypes[kNameCount];
  NameTypes(*lpDate, dayIndex, calTypes);
  for (int i = 0; i < kNameCount; ++i) {
    // After a failed look-up the names found so far stay; its code is the reason.
    if (TextTraits<CharT>::CalendarInfo(calTypes[i], blocks[i].get(), kNameChars) == 0) return info;
    StoreName(info, i, blocks[i].Take());
  }
  return info;
}

template DateInfoA GetDateInfoT<char>(const SYSTEMTIME*);
template DateInfoW GetDateInfoT<wchar_t>(const SYSTEMTIME*);

}  // namespace chronale

/***********************************************************************
 *      GetDateInfoA_P6C (Chronale.8)
 *
 * Returns, by value, the date pointer and four new 64-byte default-heap blocks holding the
 * date's abbreviated and full month name and abbreviated and full day name from the user's
 * calendar (looked up in that order). The caller releases every non-null name. Failures:
 *   CHRONALE_E_BAD_MONTH    wMonth outside 1 to 13 (no names)
 *   CHRONALE_E_BAD_WEEKDAY  wDayOfWeek above 7; 7 is Sunday like 0 (no names)
 *   CHRONALE_E_NAME_ALLOC   a name block not allocated (no names)
 *   the system's code       a look-up failed (the names before it are kept)
 * The record is complete when lpszDayName is set. The last error is not cleared on success.
 */
extern "C" DateInfoA __cdecl GetDateInfoA_P6C(const SYSTEMTIME* lpDate) {
  return chronale::GetDateInfoT<char>(lpDate);
}

/***********************************************************************
 *      GetDateInfoW_P6C (Chronale.9)
 *
 * Wide form of GetDateInfoA_P6C: 64-character (128-byte) name blocks.
 */
extern "C" DateInfoW __cdecl GetDateInfoW_P6C(const SYSTEMTIME* lpDate) {
  return chronale::GetDateInfoT<wchar_t>(lpDate);
}
