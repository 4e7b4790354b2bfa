// Twinery1's narrow scans under a double-byte ANSI code page (932, run under a Japanese locale):
// a lead byte and the byte after it are one character, whatever that second byte is, and a
// token stands only where a character starts. Code page 932 puts '^' (0x5E) and letters among
// its trail bytes: "／" is 81 5E, "タ" 83 5E, "ギ" 83 4D, "＝" 81 81.
#include "testkit/testkit.h"
#include "twinery1.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using FindTextAFn = decltype(&FindTextA);
using ReplaceTextAFn = decltype(&ReplaceTextA);

// A value no routine of Twinery1 sets: a success must leave it in place.
constexpr DWORD kPresetError = 0x2000C0DE;

// Hex bytes of a narrow text, for messages.
std::string Hex(const char* lpsz) {
  std::string text;
  char sz[4];
  for (; *lpsz; ++lpsz) {
    sprintf(sz, "%02x ", (unsigned char)*lpsz);
    text += sz;
  }
  return text;
}


class Twinery1Dbcs : public ::testing::Test {
 protected:
  void SetUp() override {
    m_hModule = LoadLibraryW(testkit::BinFile(L"Twinery1.dll").c_str());
    ASSERT_NE(nullptr, m_hModule) << "LoadLibrary error " << GetLastError();
    pFindTextA = (FindTextAFn)(void*)GetProcAddress(m_hModule, MAKEINTRESOURCEA(25));
    pReplaceTextA = (ReplaceTextAFn)(void*)GetProcAddress(m_hModule, MAKEINTRESOURCEA(32));
    ASSERT_NE(nullptr, pFindTextA);
    ASSERT_NE(nullptr, pReplaceTextA);
    CPINFO info = {};
    ASSERT_TRUE(GetCPInfo(CP_THREAD_ACP, &info));
    ASSERT_EQ(2u, info.MaxCharSize) << "the thread's ANSI code page is not a double-byte one";
  }
  void TearDown() override {
    if (m_hModule) FreeLibrary(m_hModule);
  }

  // Finds and replaces lpszToken in lpszText and checks both against what is expected: the
  // last error kept, one exactly sized new block, the source untouched.
  void ExpectFindAndReplace(const char* lpszText, const char* lpszToken, bool bFound, const char* lpszReplaced) {
    SCOPED_TRACE(Hex(lpszText) + "/ " + Hex(lpszToken));
    std::string source = lpszText;
    SetLastError(kPresetError);
    BOOL fFound = pFindTextA(source.c_str(), lpszToken);
    DWORD dwAfterFind = GetLastError();
    LPSTR pA = pReplaceTextA(source.c_str(), lpszToken, "<>");
    DWORD dwAfterReplace = GetLastError();
    EXPECT_EQ(bFound, fFound != FALSE);
    EXPECT_EQ(kPresetError, dwAfterFind);
    EXPECT_EQ(kPresetError, dwAfterReplace);
    ASSERT_NE(nullptr, pA);
    EXPECT_EQ(std::string(lpszReplaced), pA) << Hex(pA);
    EXPECT_EQ(strlen(lpszReplaced) + 1, HeapSize(GetProcessHeap(), 0, pA));
    EXPECT_EQ(std::string(lpszText), source);
    HeapFree(GetProcessHeap(), 0, pA);
  }

  HMODULE m_hModule = nullptr;
  FindTextAFn pFindTextA = nullptr;
  ReplaceTextAFn pReplaceTextA = nullptr;
};

struct DbcsCase {
  const char* lpszText;
  const char* lpszToken;
  bool bFound;
  const char* lpszReplaced;  // every occurrence replaced by "<>"
};

const DbcsCase kDbcsCases[] = {
    {"\x81\x5E" "DD", "^DD", false, "\x81\x5E" "DD"},                       // ／DD: the caret is a trail byte
    {"\x83\x5E" "MMMM ^MMMM", "^MMMM", true, "\x83\x5E" "MMMM <>"},           // タMMMM ^MMMM
    {"\x81\x81^DD", "^DD", true, "\x81\x81<>"},                              // ＝^DD: 81 is the trail here
    {"^D\x83\x44^D\x83\x4D", "^D", true, "<>\x83\x44<>\x83\x4D"},            // ^Dゥ^Dギ
    {"\x81\x5E\x81\x5E\x81\x5E^h", "^h", true, "\x81\x5E\x81\x5E\x81\x5E<>"},  // ／／／^h
    {"\x81\x5E\x81\x5E", "^\x81", false, "\x81\x5E\x81\x5E"},                // a token of two characters
    {"a\x81\x5E\x81\x5E", "\x81\x5E", true, "a<><>"},                        // a double-byte token
    {"\x81\x5E", "\x81", false, "\x81\x5E"},                                 // half a character is none
    {"a\x81", "\x81", true, "a<>"},                                          // a lone lead byte at the end
    {"x^hh\x81", "^hh", true, "x<>\x81"},
};

TEST_F(Twinery1Dbcs, TokensStandOnlyWhereACharacterStarts) {
  for (const DbcsCase& c : kDbcsCases) ExpectFindAndReplace(c.lpszText, c.lpszToken, c.bFound, c.lpszReplaced);
}

// More occurrences than a replacement keeps from its first walk: the rest are found again,
// still on character boundaries.
TEST_F(Twinery1Dbcs, ManyOccurrencesKeepToCharacterBoundaries) {
  std::string text, expected;
  for (int i = 0; i < 300; ++i) {
    text += "^D\x81\x5E" "D";
    expected += "<>\x81\x5E" "D";
  }
  ExpectFindAndReplace(text.c_str(), "^D", true, expected.c_str());
}

// A lead byte just before the terminator is a character of its own: the scans stop at the
// terminator, neither looking behind it nor reading the page after it.
TEST_F(Twinery1Dbcs, ALeadByteBeforeTheTerminatorEndsTheText) {
  const char szBeyond[] = "x\x81\0^D";  // a token behind the terminator
  SetLastError(kPresetError);
  BOOL fFound = pFindTextA(szBeyond, "^D");
  LPSTR pA = pReplaceTextA(szBeyond, "^D", "14");
  EXPECT_EQ(kPresetError, GetLastError());
  EXPECT_FALSE(fFound);
  ASSERT_NE(nullptr, pA);
  EXPECT_STREQ("x\x81", pA);
  EXPECT_EQ(3u, HeapSize(GetProcessHeap(), 0, pA));
  HeapFree(GetProcessHeap(), 0, pA);

  testkit::PageBeforeNoAccess page;
  ASSERT_TRUE(page.ready());
  for (const char* lpszText : {"\x81", "^D\x81", "\x81\x5E\x81", "abcdefghijklmnopqrstuvwxyz012345678\x81"}) {
    SCOPED_TRACE(Hex(lpszText));
    size_t cb = strlen(lpszText) + 1;
    char* lpszAtEnd = page.end() - cb;
    memcpy(lpszAtEnd, lpszText, cb);
    EXPECT_EQ(strstr(lpszText, "^D") != nullptr, pFindTextA(lpszAtEnd, "^D") != FALSE);
    EXPECT_FALSE(pFindTextA(lpszAtEnd, "\x81\x5E\x81\x5E"));
    LPSTR pReplaced = pReplaceTextA(lpszAtEnd, "^D", "");
    ASSERT_NE(nullptr, pReplaced);
    HeapFree(GetProcessHeap(), 0, pReplaced);
  }
}

// The code page is the calling thread's, learnt at each call: under a single-byte one the
// same bytes are single characters, and the caret of 81 5E is a caret.
TEST_F(Twinery1Dbcs, TheCallingThreadsCodePageDecides) {
  {
    testkit::ThreadLocaleScope english(MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT));
    EXPECT_TRUE(english.set());
    CPINFO info = {};
    GetCPInfo(CP_THREAD_ACP, &info);
    ASSERT_EQ(1u, info.MaxCharSize);
    ExpectFindAndReplace("\x81\x5E" "DD", "^DD", true, "\x81<>");
    ExpectFindAndReplace("\x81\x5E", "\x81", true, "<>\x5E");
  }
  ExpectFindAndReplace("\x81\x5E" "DD", "^DD", false, "\x81\x5E" "DD");
}

}  // namespace
