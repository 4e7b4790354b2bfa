// Upper-case styles under a Japanese user locale (code page 932): day names are double-byte
// characters, some with a trail byte in the range of ASCII letters ("曜" is 0x97 0x6A). Those
// bytes belong to their character and must come through unchanged.
#include "chronale_api.h"

#include <string>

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

// A wide text in the thread's ANSI code page.
std::string InCodePage(const wchar_t* lpsz) {
  int cb = WideCharToMultiByte(CP_THREAD_ACP, 0, lpsz, -1, nullptr, 0, nullptr, nullptr);
  std::string text(cb > 0 ? cb - 1 : 0, '\0');
  if (cb > 1) WideCharToMultiByte(CP_THREAD_ACP, 0, lpsz, -1, &text[0], cb, nullptr, nullptr);
  return text;
}

// Templates whose double-byte characters end in a caret or a token letter ("／" 81 5E, "タ" 83 5E,
// "与" 97 5E, "型" 8C 5E, "ギ" 83 4D, "ゥ" 83 44, "ド" 83 68, "＝" 81 81), beside real tokens. The
// wide form keeps such characters literal; the narrow form must give the same text.
const wchar_t* const kMixedTemplates[] = {
    L"\uFF0FDD",                                      // ／DD
    L"\x30BFMMMM ^MMMM",                           // タMMMM ^MMMM
    L"\x4E0EYYYY\x5E74^YYYY",                      // 与YYYY年^YYYY
    L"\x578Bhh:^hh \xFF1D^DD",                     // 型hh:^hh ＝^DD
    L"\x30AE^D\x30A5^D\x30C9^h \xFF0F^mm:^ss",     // ギ^Dゥ^Dド^h ／^mm:^ss
    L"\xFF0F\xFF0F^ttt \xFF0Ftt \x30BFWWWW ^WWWW",  // ／／^ttt ／tt タWWWW ^WWWW
};

TEST(JapaneseLocale, NarrowTemplatesMatchTheWideOnesInTheCodePage) {
  ASSERT_EQ("\x81\x5E" "DD", InCodePage(L"\xFF0F" L"DD"));
  const SYSTEMTIME date = chronale_test::Wednesday14October2015();
  for (const wchar_t* lpszTemplate : kMixedTemplates) {
    std::string narrowTemplate = InCodePage(lpszTemplate);
    SCOPED_TRACE(narrowTemplate);
    wchar_t* lpszWide = Chronale().pReformatW(&date, lpszTemplate);
    ASSERT_NE(L'\0', *lpszWide) << "last error " << GetLastError();
    SetLastError(0xdeadbeef);
    char* lpszNarrow = Chronale().pReformatA(&date, narrowTemplate.c_str());
    EXPECT_EQ(0u, GetLastError());
    ASSERT_NE('\0', *lpszNarrow);
    EXPECT_EQ(InCodePage(lpszWide), lpszNarrow);
    EXPECT_EQ(strlen(lpszNarrow) + 1, chronale_test::HeapBytes(lpszNarrow));
    chronale_test::Free(lpszWide);
    chronale_test::Free(lpszNarrow);
  }
}

TEST(JapaneseLocale, ACaretInsideACharacterIsNoToken) {
  const SYSTEMTIME date = chronale_test::Wednesday14October2015();
  char* lpszNarrow = Chronale().pReformatA(&date, "\x81\x5E" "DD ^DD");
  EXPECT_STREQ("\x81\x5E" "DD 14", lpszNarrow);
  chronale_test::Free(lpszNarrow);
}

}  // namespace
