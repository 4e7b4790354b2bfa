// The token table of the date templates: fifteen rows, tried in this order. Within each
// letter the longer tokens come first, so "^MMMM" is consumed before "^MMM" or "^MM" can match
// inside it.
#pragma once

namespace chronale {

enum class TokenValue {
  MonthName,
  AbbrMonthName,
  Month,
  Day,
  Year,
  YearOfCentury,
  Hour,
  Minute,
  Second,
  DayName,
  AbbrDayName,
  Milliseconds,
};

constexpr int kTokenValueCount = (int)TokenValue::Milliseconds + 1;

struct TokenRow {
  const char* lpszTokenA;
  const wchar_t* lpszTokenW;
  TokenValue value;
  unsigned cchMinWidth;  // least characters of the value
  char chFill;           // fill on the left up to that width
};

constexpr TokenRow kTokenRows[] = {
    {"^MMMM", L"^MMMM", TokenValue::MonthName, 0, ' '},          // %s
    {"^MMM", L"^MMM", TokenValue::AbbrMonthName, 3, ' '},        // %3s
    {"^MM", L"^MM", TokenValue::Month, 2, '0'},                  // %02u
    {"^DD", L"^DD", TokenValue::Day, 2, '0'},                    // %02u
    {"^D", L"^D", TokenValue::Day, 1, '0'},                      // %1u
    {"^YYYY", L"^YYYY", TokenValue::Year, 4, ' '},               // %4u
    {"^YY", L"^YY", TokenValue::YearOfCentury, 2, '0'},          // %02u
    {"^hh", L"^hh", TokenValue::Hour, 2, '0'},                   // %02u
    {"^h", L"^h", TokenValue::Hour, 1, '0'},                     // %1u
    {"^mm", L"^mm", TokenValue::Minute, 2, '0'},                 // %02u
    {"^ss", L"^ss", TokenValue::Second, 2, '0'},                 // %02u
    {"^WWWW", L"^WWWW", TokenValue::DayName, 0, ' '},            // %s
    {"^WWW", L"^WWW", TokenValue::AbbrDayName, 3, ' '},          // %3s
    {"^WW", L"^WW", TokenValue::AbbrDayName, 2, ' '},            // %2s
    {"^ttt", L"^ttt", TokenValue::Milliseconds, 3, '0'},         // %03u
};

}  // namespace chronale
