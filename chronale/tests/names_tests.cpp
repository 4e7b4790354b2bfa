// Month and day names: the date-information record and the weekday spellings, in an English
// (United States) user locale.
#include "chronale_api.h"

using chronale_test::AsciiWide;
using chronale_test::Chronale;
using chronale_test::HeapBytes;

namespace {

// Works for both the narrow and the wide record, since their members share names and differ only
// in type. The four names are separate blocks the caller owns. The record's lpSysTime is left
// alone: it points at the test's own date.
template <typename DateInfoT>
void FreeNames(const DateInfoT& info) {
  chronale_test::Free(info.lpszAbbrMonthName);
  chronale_test::Free(info.lpszMonthName);
  chronale_test::Free(info.lpszAbbrDayName);
  chronale_test::Free(info.lpszDayName);
}

// One row serves both forms: the expected names are plain ASCII, and the wide test widens them
// with AsciiWide.
struct NamesCase {
  WORD wMonth, wDayOfWeek;
  const char* lpszAbbrMonth;
  const char* lpszMonth;
  const char* lpszAbbrDay;
  const char* lpszDay;
};

// Day of the week 0 and 7 both mean Sunday. The rows need not be real dates: only the month and
// weekday words change, while the day stays 14 and the year 2015, and the names follow those two
// words alone.
const NamesCase kNamesCases[] = {
    {10, 3, "Oct", "October", "Wed", "Wednesday"},
    {1, 0, "Jan", "January", "Sun", "Sunday"},
    {12, 7, "Dec", "December", "Sun", "Sunday"},
    {5, 1, "May", "May", "Mon", "Monday"},
    {9, 6, "Sep", "September", "Sat", "Saturday"},
};

TEST(DateInfo, GathersTheFourNamesInBothForms) {
  for (const NamesCase& c : kNamesCases) {
    SCOPED_TRACE(testing::Message() << "month " << c.wMonth << ", day of the week " << c.wDayOfWeek);
    SYSTEMTIME date = chronale_test::Wednesday14October2015();
    date.wMonth = c.wMonth;
    date.wDayOfWeek = c.wDayOfWeek;

    DateInfoA a = Chronale().pGetDateInfoA(&date);
    // The record carries the address of the caller's date, not a copy, so the date must outlive
    // any use of that member.
    EXPECT_EQ(&date, a.lpSysTime);
    ASSERT_NE(nullptr, a.lpszDayName);
    EXPECT_STREQ(c.lpszAbbrMonth, a.lpszAbbrMonthName);
    EXPECT_STREQ(c.lpszMonth, a.lpszMonthName);
    EXPECT_STREQ(c.lpszAbbrDay, a.lpszAbbrDayName);
    EXPECT_STREQ(c.lpszDay, a.lpszDayName);
    // The block has a fixed room of 64 characters whatever the name's length: "May" and
    // "September" both take 64 bytes here, and the wide names below take 64 * 2 = 128.
    EXPECT_EQ(64u, HeapBytes(a.lpszMonthName));
    EXPECT_EQ(64u, HeapBytes(a.lpszDayName));
    FreeNames(a);

    DateInfoW w = Chronale().pGetDateInfoW(&date);
    EXPECT_EQ(&date, w.lpSysTime);
    ASSERT_NE(nullptr, w.lpszDayName);
    EXPECT_EQ(AsciiWide(c.lpszAbbrMonth), w.lpszAbbrMonthName);
    EXPECT_EQ(AsciiWide(c.lpszMonth), w.lpszMonthName);
    EXPECT_EQ(AsciiWide(c.lpszAbbrDay), w.lpszAbbrDayName);
    EXPECT_EQ(AsciiWide(c.lpszDay), w.lpszDayName);
    EXPECT_EQ(128u, HeapBytes(w.lpszAbbrMonthName));
    EXPECT_EQ(128u, HeapBytes(w.lpszAbbrDayName));
    FreeNames(w);
  }
}

// Month 13 is the upper limit of the accepted range. The month names must still be allocated
// blocks, so FreeNames applies as usual, and the weekday is unaffected. What the two month names
// hold is not compared here.
TEST(DateInfo, ThirteenthMonthPassesTheRangeTest) {
  SYSTEMTIME date = chronale_test::Wednesday14October2015();
  date.wMonth = 13;
  DateInfoW w = Chronale().pGetDateInfoW(&date);
  ASSERT_NE(nullptr, w.lpszAbbrMonthName);
  ASSERT_NE(nullptr, w.lpszMonthName);
  EXPECT_STREQ(L"Wednesday", w.lpszDayName);
  FreeNames(w);
}

// Each row spoils one word and keeps the other valid, so the error code shows which check refused.
// The rows sit just outside the accepted months 1 to 13 and weekdays 0 to 7, plus the largest
// WORD. A refused record still points at the date, but holds no names to release.
TEST(DateInfo, RefusesAMonthOrDayOutOfRangeWithNoNames) {
  struct Case {
    WORD wMonth, wDayOfWeek;
    DWORD dwLastError;
  } cases[] = {
      {0, 3, CHRONALE_E_BAD_MONTH},
      {14, 3, CHRONALE_E_BAD_MONTH},
      {10, 8, CHRONALE_E_BAD_WEEKDAY},
      {10, 0xFFFF, CHRONALE_E_BAD_WEEKDAY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "month " << c.wMonth << ", day of the week " << c.wDayOfWeek);
    SYSTEMTIME date = chronale_test::Wednesday14October2015();
    date.wMonth = c.wMonth;
    date.wDayOfWeek = c.wDayOfWeek;

    SetLastError(0xdeadbeef);
    DateInfoA a = Chronale().pGetDateInfoA(&date);
    EXPECT_EQ(c.dwLastError, GetLastError());
    EXPECT_EQ(&date, a.lpSysTime);
    EXPECT_EQ(nullptr, a.lpszAbbrMonthName);
    EXPECT_EQ(nullptr, a.lpszMonthName);
    EXPECT_EQ(nullptr, a.lpszAbbrDayName);
    EXPECT_EQ(nullptr, a.lpszDayName);

    // Preset again, so the wide call must set the error itself and cannot pass on the one the
    // narrow call left.
    SetLastError(0xdeadbeef);
    DateInfoW w = Chronale().pGetDateInfoW(&date);
    EXPECT_EQ(c.dwLastError, GetLastError());
    EXPECT_EQ(&date, w.lpSysTime);
    EXPECT_EQ(nullptr, w.lpszAbbrMonthName);
    EXPECT_EQ(nullptr, w.lpszMonthName);
    EXPECT_EQ(nullptr, w.lpszAbbrDayName);
    EXPECT_EQ(nullptr, w.lpszDayName);
  }
}

// The day index counts from Monday as 0 to Sunday as 6, unlike wDayOfWeek in SYSTEMTIME, where 0
// is Sunday.
struct WeekdayCase {
  int iDayIndex;
  unsigned uStyle;
  const char* lpszExpected;  // nullptr: no name
  DWORD dwLastError;         // after the call, 0xdeadbeef preset
};

// A null result has two causes, told apart by the last error: a day index outside 0 to 6 leaves it
// untouched, an unknown style sets CHRONALE_E_BAD_STYLE. Success leaves it untouched too.
const WeekdayCase kWeekdayCases[] = {
    {0, CHRONALE_DAY_FULL, "Monday", 0xdeadbeef},
    {6, CHRONALE_DAY_ABBREVIATED, "Sun", 0xdeadbeef},
    {2, CHRONALE_DAY_FULL_UPPER, "WEDNESDAY", 0xdeadbeef},
    {4, CHRONALE_DAY_ABBR_UPPER, "FRI", 0xdeadbeef},
    {3, CHRONALE_DAY_FULL, "Thursday", 0xdeadbeef},
    {7, CHRONALE_DAY_FULL, nullptr, 0xdeadbeef},
    {-1, CHRONALE_DAY_FULL_UPPER, nullptr, 0xdeadbeef},
    {0, 4, nullptr, CHRONALE_E_BAD_STYLE},
    {0, 0xFFFFFFFFu, nullptr, CHRONALE_E_BAD_STYLE},
};

TEST(SpellWeekDay, SpellsOrRefusesInBothForms) {
  for (const WeekdayCase& c : kWeekdayCases) {
    SCOPED_TRACE(testing::Message() << "day " << c.iDayIndex << ", style " << c.uStyle);
    SetLastError(0xdeadbeef);
    char* lpszA = Chronale().pSpellWeekDayA(c.iDayIndex, c.uStyle);
    // Read straight after the call, before another call can change the value.
    EXPECT_EQ(c.dwLastError, GetLastError());
    SetLastError(0xdeadbeef);
    wchar_t* lpszW = Chronale().pSpellWeekDayW(c.iDayIndex, c.uStyle);
    EXPECT_EQ(c.dwLastError, GetLastError());
    if (c.lpszExpected == nullptr) {
      EXPECT_EQ(nullptr, lpszA);
      EXPECT_EQ(nullptr, lpszW);
      continue;
    }
    ASSERT_NE(nullptr, lpszA);
    ASSERT_NE(nullptr, lpszW);
    EXPECT_STREQ(c.lpszExpected, lpszA);
    EXPECT_EQ(AsciiWide(c.lpszExpected), lpszW);
    // The look-up's count (terminator included) and one character more.
    size_t cchBlock = strlen(c.lpszExpected) + 2;
    // "Monday" has 6 letters, so its block is 8 bytes narrow and 16 bytes wide. Unlike the names
    // of the date record, the size follows the text.
    EXPECT_EQ(cchBlock, HeapBytes(lpszA));
    EXPECT_EQ(cchBlock * sizeof(wchar_t), HeapBytes(lpszW));
    chronale_test::Free(lpszA);
    chronale_test::Free(lpszW);
  }
}

}  // namespace
