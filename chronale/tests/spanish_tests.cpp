// Weekday spellings and names under a Spanish user locale, whose day names hold letters outside
// ASCII: the upper-case styles convert those too, in both forms. The narrow form works in the
// ANSI code page (1252 for Spanish), so its bytes are compared as such.
#include "chronale_api.h"

using chronale_test::Chronale;

namespace {

TEST(SpanishLocale, RunsUnderCodePage1252) { ASSERT_EQ(1252u, GetACP()); }

struct Case {
  int iDayIndex;
  unsigned uStyle;
  const char* lpszExpectedA;      // bytes in code page 1252
  const wchar_t* lpszExpectedW;
};

const Case kCases[] = {
    {2, CHRONALE_DAY_FULL, "mi\xE9rcoles", L"mi\u00E9rcoles"},
    {2, CHRONALE_DAY_FULL_UPPER, "MI\xC9RCOLES", L"MI\u00C9RCOLES"},
    {5, CHRONALE_DAY_FULL_UPPER, "S\xC1" "BADO", L"S\u00C1BADO"},
    {0, CHRONALE_DAY_FULL_UPPER, "LUNES", L"LUNES"},
};

TEST(SpanishLocale, UpperCaseStylesConvertLettersOutsideAscii) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "day " << c.iDayIndex << ", style " << c.uStyle);
    char* lpszA = Chronale().pSpellWeekDayA(c.iDayIndex, c.uStyle);
    wchar_t* lpszW = Chronale().pSpellWeekDayW(c.iDayIndex, c.uStyle);
    ASSERT_NE(nullptr, lpszA);
    ASSERT_NE(nullptr, lpszW);
    EXPECT_STREQ(c.lpszExpectedA, lpszA);
    EXPECT_STREQ(c.lpszExpectedW, lpszW);
    chronale_test::Free(lpszA);
    chronale_test::Free(lpszW);
  }
}

// The abbreviated upper-case style is the locale's abbreviation, every letter upper-cased.
TEST(SpanishLocale, AbbreviatedUpperIsTheAbbreviationUpperCased) {
  wchar_t szAbbreviation[64];
  ASSERT_GT(GetCalendarInfoW(LOCALE_USER_DEFAULT, CAL_GREGORIAN, CAL_SABBREVDAYNAME3, szAbbreviation, 64, nullptr), 0);
  ASSERT_EQ(0, wcsncmp(L"mi\u00E9", szAbbreviation, 3)) << testkit::Narrow(szAbbreviation);
  wchar_t* lpszW = Chronale().pSpellWeekDayW(2, CHRONALE_DAY_ABBR_UPPER);
  char* lpszA = Chronale().pSpellWeekDayA(2, CHRONALE_DAY_ABBR_UPPER);
  ASSERT_NE(nullptr, lpszW);
  ASSERT_NE(nullptr, lpszA);
  EXPECT_EQ(wcslen(szAbbreviation), wcslen(lpszW));
  EXPECT_EQ(0, wcsncmp(L"MI\u00C9", lpszW, 3)) << testkit::Narrow(lpszW);
  EXPECT_EQ(0, strncmp("MI\xC9", lpszA, 3)) << lpszA;
  chronale_test::Free(lpszW);
  chronale_test::Free(lpszA);
}

TEST(SpanishLocale, TemplatesTakeTheLocalesNames) {
  SYSTEMTIME date = chronale_test::Wednesday14October2015();
  char* lpszA = Chronale().pReformatA(&date, "^WWWW ^D ^MMMM");
  wchar_t* lpszW = Chronale().pReformatW(&date, L"^WWWW ^D ^MMMM");
  EXPECT_STREQ("mi\xE9rcoles 14 octubre", lpszA);
  EXPECT_STREQ(L"mi\u00E9rcoles 14 octubre", lpszW);
  chronale_test::Free(lpszA);
  chronale_test::Free(lpszW);
}

}  // namespace
