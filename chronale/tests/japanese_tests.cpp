// Upper-case styles under a Japanese user locale (code page 932): day names are double-byte
// characters, some with a trail byte in the range of ASCII letters ("曜" is 0x97 0x6A). Those
// bytes belong to their character and must come through unchanged.
#include "chronale_api.h"

using chronale_test::Chronale;

namespace {

TEST(JapaneseLocale, RunsUnderCodePage932) { ASSERT_EQ(932u, GetACP()); }

TEST(JapaneseLocale, UpperCaseStylesLeaveDoubleByteCharactersWhole) {
  for (int iDay = 0; iDay <= 6; ++iDay) {
    for (unsigned uStyle : {CHRONALE_DAY_FULL, CHRONALE_DAY_ABBREVIATED}) {
      SCOPED_TRACE(testing::Message() << "day " << iDay << ", style " << uStyle);
      char* lpszAsGiven = Chronale().pSpellWeekDayA(iDay, uStyle);
      char* lpszUpper = Chronale().pSpellWeekDayA(iDay, uStyle + 2);
      wchar_t* lpszWideAsGiven = Chronale().pSpellWeekDayW(iDay, uStyle);
      wchar_t* lpszWideUpper = Chronale().pSpellWeekDayW(iDay, uStyle + 2);
      ASSERT_NE(nullptr, lpszAsGiven);
      ASSERT_NE(nullptr, lpszUpper);
      ASSERT_NE(nullptr, lpszWideAsGiven);
      ASSERT_NE(nullptr, lpszWideUpper);
      EXPECT_STREQ(lpszAsGiven, lpszUpper);
      EXPECT_STREQ(lpszWideAsGiven, lpszWideUpper);
      chronale_test::Free(lpszAsGiven);
      chronale_test::Free(lpszUpper);
      chronale_test::Free(lpszWideAsGiven);
      chronale_test::Free(lpszWideUpper);
    }
  }
}

TEST(JapaneseLocale, WednesdayKeepsItsTrailByte) {
  char* lpszUpper = Chronale().pSpellWeekDayA(2, CHRONALE_DAY_FULL_UPPER);
  ASSERT_NE(nullptr, lpszUpper);
  EXPECT_STREQ("\x90\x85\x97\x6A\x93\xFA", lpszUpper);  // 水曜日
  chronale_test::Free(lpszUpper);
}

}  // namespace
