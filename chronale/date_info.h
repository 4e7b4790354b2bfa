// Month and day names of one date, gathered for the template engine and the exports.
#pragma once

#include <windows.h>

#include "chronale_private.h"
#include "text_traits.h"

namespace chronale {

// Characters of each name block.
constexpr int kNameChars = 64;

// The calendar's day index (0 Monday to 6 Sunday) of a SYSTEMTIME day of the week (0 Sunday;
// 7 is taken as Sunday too). Values above 7 give an index above 6.
inline unsigned DayIndexOf(WORD wDayOfWeek) {
  return wDayOfWeek == 0 ? 6u : (unsigned)wDayOfWeek - 1u;
}

template <typename CharT>
typename TextTraits<CharT>::DateInfo GetDateInfoT(const SYSTEMTIME* lpDate);

// Releases the name blocks a record holds. FALSE when a release fails (last error from it).
template <typename DateInfoT>
BOOL ReleaseDateInfoNames(const DateInfoT& info) {
  BOOL fReleased = TRUE;
  fReleased &= Release(info.lpszAbbrMonthName);
  fReleased &= Release(info.lpszMonthName);
  fReleased &= Release(info.lpszAbbrDayName);
  fReleased &= Release(info.lpszDayName);
  return fReleased;
}

}  // namespace chronale
