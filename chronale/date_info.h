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

}  // namespace chronale
