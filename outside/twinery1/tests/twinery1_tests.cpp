// Twinery1.dll, fetched by ordinal as its importers bind it.
#include "testkit/captured_stderr.h"
#include "testkit/heap_exhauster.h"
#include "testkit/heap_warnings.h"
#include "testkit/release_seam.h"
#include "text_reference.h"
#include "testkit/testkit.h"
#include "twinery1.h"

#include <gtest/gtest.h>

#include <oleauto.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using ReportErrorWFn = decltype(&ReportErrorW);
using FindTextAFn = decltype(&FindTextA);
using FindTextWFn = decltype(&FindTextW);
using ReplaceTextAFn = decltype(&ReplaceTextA);
using ReplaceTextWFn = decltype(&ReplaceTextW);
using TextToBstrAFn = decltype(&TextToBstrA);

// A routine fetched from the export table, as its own type.
template <typename Fn>
Fn As(FARPROC pfn) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(pfn));
}

char* NewHeapText(const char* lpszText) {
  char* p = (char*)HeapAlloc(GetProcessHeap(), 0, strlen(lpszText) + 1);
  if (p) strcpy(p, lpszText);
  return p;
}

class Twinery1 : public ::testing::Test {
 protected:
  void SetUp() override {
    m_hModule = LoadLibraryW(testkit::BinFile(L"Twinery1.dll").c_str());
    ASSERT_NE(nullptr, m_hModule) << "LoadLibrary error " << GetLastError();
    pReportErrorW = As<ReportErrorWFn>(Ordinal(7));
    pFindTextA = As<FindTextAFn>(Ordinal(25));
    pFindTextW = As<FindTextWFn>(Ordinal(28));
    pReplaceTextA = As<ReplaceTextAFn>(Ordinal(32));
    pReplaceTextW = As<ReplaceTextWFn>(Ordinal(33));
    pTextToBstrA = As<TextToBstrAFn>(Ordinal(75));
  }
  void TearDown() override {
    if (m_hModule) FreeLibrary(m_hModule);
  }
  FARPROC Ordinal(WORD wOrdinal) {
    FARPROC pfn = GetProcAddress(m_hModule, MAKEINTRESOURCEA(wOrdinal));
    EXPECT_NE(nullptr, pfn) << "ordinal " << wOrdinal;
    return pfn;
  }

  HMODULE m_hModule = nullptr;
  ReportErrorWFn pReportErrorW = nullptr;
  FindTextAFn pFindTextA = nullptr;
  FindTextWFn pFindTextW = nullptr;
  ReplaceTextAFn pReplaceTextA = nullptr;
  ReplaceTextWFn pReplaceTextW = nullptr;
  TextToBstrAFn pTextToBstrA = nullptr;
};

TEST(Twinery1File, ExportsTheSixOrdinals) {
  std::vector<testkit::Export> expected = {{7, "ReportErrorW"}, {25, "FindTextA"},
      {28, "FindTextW"}, {32, "ReplaceTextA"}, {33, "ReplaceTextW"}, {75, "TextToBstrA"}};
  EXPECT_EQ(expected, testkit::ReadExports(testkit::BinFile(L"Twinery1.dll")));
}

// This program also links the import library, as Chronale and Nameplate32 do: every routine
// must resolve and be bound by ordinal alone.
TEST(Twinery1File, ImportLibraryBindsByOrdinalOnly) {
  {
    testkit::CapturedStdErr captured;
    EXPECT_TRUE(ReportErrorW(L"linked", 1, 0));
  }
  EXPECT_TRUE(FindTextA("a^D", "^D"));
  EXPECT_TRUE(FindTextW(L"a^D", L"^D"));
  LPSTR pA = ReplaceTextA("a", "a", "b");
  LPWSTR pW = ReplaceTextW(L"a", L"a", L"b");
  EXPECT_STREQ("b", pA);
  EXPECT_STREQ(L"b", pW);
  HeapFree(GetProcessHeap(), 0, pA);
  HeapFree(GetProcessHeap(), 0, pW);
  BSTR bstr = TextToBstrA((LPSTR) "b", TWINERY_KEEP_TEXT);
  EXPECT_STREQ(L"b", bstr);
  SysFreeString(bstr);

  std::vector<testkit::Import> expected;
  for (uint32_t ordinal : {7u, 25u, 28u, 32u, 33u, 75u}) expected.push_back({"Twinery1.dll", "", ordinal});
  std::vector<testkit::Import> imports =
      testkit::ImportsFrom(testkit::BinFile(L"twinery1_tests.exe"), "Twinery1.dll");
  std::sort(imports.begin(), imports.end(),
            [](const testkit::Import& a, const testkit::Import& b) { return a.ordinal < b.ordinal; });
  EXPECT_EQ(expected, imports);
}

TEST_F(Twinery1, StackCleanupFollowsEachConvention) {
  using testkit::Word;
  testkit::CapturedStdErr captured;
  auto report = testkit::CallMeasuringStack((const void*)pReportErrorW, {Word(L"m"), 5, 0});
  EXPECT_EQ(12, report.bytesRemoved);

  auto findA = testkit::CallMeasuringStack((const void*)pFindTextA, {Word("abc"), Word("b")});
  EXPECT_NE(0u, findA.eax);
  EXPECT_EQ(0, findA.bytesRemoved);
  auto findW = testkit::CallMeasuringStack((const void*)pFindTextW, {Word(L"abc"), Word(L"b")});
  EXPECT_NE(0u, findW.eax);
  EXPECT_EQ(0, findW.bytesRemoved);

  auto replA = testkit::CallMeasuringStack((const void*)pReplaceTextA, {Word("abc"), Word("b"), Word("x")});
  ASSERT_NE(0u, replA.eax);
  EXPECT_STREQ("axc", (const char*)(uintptr_t)replA.eax);
  EXPECT_EQ(0, replA.bytesRemoved);
  HeapFree(GetProcessHeap(), 0, (void*)(uintptr_t)replA.eax);
  auto replW = testkit::CallMeasuringStack((const void*)pReplaceTextW, {Word(L"abc"), Word(L"b"), Word(L"x")});
  ASSERT_NE(0u, replW.eax);
  EXPECT_STREQ(L"axc", (const wchar_t*)(uintptr_t)replW.eax);
  EXPECT_EQ(0, replW.bytesRemoved);
  HeapFree(GetProcessHeap(), 0, (void*)(uintptr_t)replW.eax);

  auto bstr = testkit::CallMeasuringStack((const void*)pTextToBstrA, {Word("abc"), TWINERY_KEEP_TEXT});
  ASSERT_NE(0u, bstr.eax);
  EXPECT_EQ(0, bstr.bytesRemoved);
  SysFreeString((BSTR)(uintptr_t)bstr.eax);
}

struct FindCase {
  const char* lpszText;
  const char* lpszToken;
  bool bFound;
};

const FindCase kFindCases[] = {
    {"^MMMM ^D", "^MM", true},     {"^mm:^ss", "^MM", false},  {"at ^hh", "^hh", true},
    {"^h", "^hh", false},          {"", "^D", false},          {"x^ttt", "^ttt", true},
};

TEST_F(Twinery1, FindIsExactAndLeavesLastErrorAlone) {
  for (const FindCase& c : kFindCases) {
    SCOPED_TRACE(std::string(c.lpszText) + " / " + c.lpszToken);
    SetLastError(0);
    EXPECT_EQ(c.bFound, pFindTextA(c.lpszText, c.lpszToken) != FALSE);
    EXPECT_EQ(0u, GetLastError());
    std::wstring wText = testkit::Widen(c.lpszText), wToken = testkit::Widen(c.lpszToken);
    EXPECT_EQ(c.bFound, pFindTextW(wText.c_str(), wToken.c_str()) != FALSE);
    EXPECT_EQ(0u, GetLastError());
  }
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(pFindTextA("abc", ""));
  EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(pFindTextW(nullptr, L"a"));
  EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
}

struct ReplaceCase {
  const char* lpszSource;
  const char* lpszFind;
  const char* lpszReplacement;
  const char* lpszExpected;
};

const ReplaceCase kReplaceCases[] = {
    {"^DD/^DD", "^DD", "14", "14/14"},
    {"aaa", "aa", "b", "ba"},             // overlapping: matched left to right, no overlap
    {"aaaa", "aa", "b", "bb"},            // adjacent
    {"^hh", "^hh", "^hh^hh", "^hh^hh"},   // a replacement is not searched again
    {"100% at ^hh", "^hh", "09", "100% at 09"},
    {"No token here", "^D", "1", "No token here"},
    {"abab", "ab", "", ""},
    {"^YYYYY", "^YYYY", "2015", "2015Y"},
};

TEST_F(Twinery1, ReplaceMakesOneExactlySizedBlock) {
  HANDLE hHeap = GetProcessHeap();
  for (const ReplaceCase& c : kReplaceCases) {
    SCOPED_TRACE(std::string(c.lpszSource) + " / " + c.lpszFind + " -> " + c.lpszReplacement);
    std::string source = c.lpszSource;
    SetLastError(0);
    LPSTR pA = pReplaceTextA(source.c_str(), c.lpszFind, c.lpszReplacement);
    EXPECT_EQ(0u, GetLastError());
    ASSERT_NE(nullptr, pA);
    EXPECT_STREQ(c.lpszExpected, pA);
    EXPECT_EQ(strlen(c.lpszExpected) + 1, HeapSize(hHeap, 0, pA));
    EXPECT_EQ(c.lpszSource, source);
    EXPECT_NE(source.c_str(), pA);
    HeapFree(hHeap, 0, pA);

    std::wstring wSource = testkit::Widen(c.lpszSource);
    std::wstring wFind = testkit::Widen(c.lpszFind), wRepl = testkit::Widen(c.lpszReplacement);
    LPWSTR pW = pReplaceTextW(wSource.c_str(), wFind.c_str(), wRepl.c_str());
    EXPECT_EQ(0u, GetLastError());
    ASSERT_NE(nullptr, pW);
    EXPECT_EQ(testkit::Widen(c.lpszExpected), pW);
    EXPECT_EQ((strlen(c.lpszExpected) + 1) * sizeof(wchar_t), HeapSize(hHeap, 0, pW));
    HeapFree(hHeap, 0, pW);
  }
}

// The wide scans read aligned blocks: a text must be searched and replaced the same
// wherever it starts (odd addresses included) and wherever its end falls in a block, and a
// replacement must also hold past the occurrences it keeps from its walk.
TEST_F(Twinery1, WideSearchDoesNotDependOnWhereTheTextLies) {
  const std::wstring texts[] = {L"^hh", L"x^h", L"abcdefg^hh", L"^MM^mm^MM^mm^MM^mm^MM^mm^M",
                                L"no caret in these sixteen chars!",
                                L"0123456789abcdefghijklmnopqrstu^h", L"^WWWW, ^MMMM ^D, ^YYYY ^hh:^mm:^ss.^ttt"};
  const wchar_t* tokens[] = {L"^hh", L"^h", L"^mm", L"^M", L"g", L"!", L"^ttt", L"^WWWW"};
  HANDLE hHeap = GetProcessHeap();
  alignas(32) char buffer[256];
  for (const std::wstring& text : texts) {
    for (size_t offset = 0; offset < 36; ++offset) {
      SCOPED_TRACE(testkit::Narrow(text) + " at offset " + std::to_string(offset));
      memset(buffer, 0x5E, sizeof buffer);  // carets everywhere outside the text
      wchar_t* lpszText = (wchar_t*)(buffer + offset);
      memcpy(lpszText, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
      for (const wchar_t* lpszToken : tokens) {
        EXPECT_EQ(text.find(lpszToken) != std::wstring::npos, pFindTextW(lpszText, lpszToken) != FALSE)
            << testkit::Narrow(lpszToken);
        LPWSTR pW = pReplaceTextW(lpszText, lpszToken, L"<>");
        ASSERT_NE(nullptr, pW);
        EXPECT_EQ(ReplacedReference(text, lpszToken, L"<>"), pW) << testkit::Narrow(lpszToken);
        HeapFree(hHeap, 0, pW);
      }
    }
  }

  std::wstring many;
  for (int i = 0; i < 300; ++i) many += L"^D-";
  LPWSTR pW = pReplaceTextW(many.c_str(), L"^D", L"14");
  ASSERT_NE(nullptr, pW);
  std::wstring expected;
  for (int i = 0; i < 300; ++i) expected += L"14-";
  EXPECT_EQ(expected, pW);
  HeapFree(hHeap, 0, pW);
}

// A text that ends at the very end of a readable page, before a page that may not be read:
// the scans must stop in the text's own page, whatever its length and alignment.
TEST_F(Twinery1, WideScansStayInTheTextsPage) {
  testkit::PageBeforeNoAccess page;
  ASSERT_TRUE(page.ready());
  HANDLE hHeap = GetProcessHeap();
  for (size_t cch = 0; cch < 40; ++cch) {
    for (size_t cbBefore : {0, 1}) {  // the terminator last in the page, or one byte before it
      SCOPED_TRACE(std::to_string(cch) + " characters, " + std::to_string(cbBefore));
      std::wstring text(cch, L'a');
      if (cch >= 2) text.replace(cch - 2, 2, L"^h");
      char* lpEnd = page.end() - cbBefore;
      wchar_t* lpszText = (wchar_t*)(lpEnd - (cch + 1) * sizeof(wchar_t));
      memcpy(lpszText, text.c_str(), (cch + 1) * sizeof(wchar_t));
      EXPECT_EQ(cch >= 2, pFindTextW(lpszText, L"^h") != FALSE);
      EXPECT_FALSE(pFindTextW(lpszText, L"^hh"));
      LPWSTR pW = pReplaceTextW(lpszText, L"^h", L"9");
      ASSERT_NE(nullptr, pW);
      EXPECT_EQ(ReplacedReference(text, L"^h", L"9"), pW);
      HeapFree(hHeap, 0, pW);
    }
  }
}

// A wide text at an odd address, as a caller may hand any of them over (a text inside a packed
// record, say): its characters are read where they lie. Sources short (one walk) and long (a
// pass into room), find texts within one compare and beyond it, replacements within one move
// and beyond it; each of the three at an odd address or not, in every combination.
struct OddTextCase {
  const wchar_t* lpszSource;
  const wchar_t* lpszFind;
  const wchar_t* lpszReplacement;
  size_t cRepeats;  // the source is lpszSource this many times over
};

const OddTextCase kOddTextCases[] = {
    {L"^hh:^mm", L"^mm", L"05", 1},
    {L"^hh:^mm", L"^h", L"a replacement longer than one 32-byte move", 1},
    {L"^WWWW, ^MMMM ^D, ^YYYY ^hh:^mm:^ss.^ttt ", L"^MMMM", L"October", 40},
    {L"^WWWW, ^MMMM ^D, ^YYYY ^hh:^mm:^ss.^ttt ", L"^WWWW, ^MMMM ^D, ^YYYY", L"14", 40},
    {L"^WWWW, ^MMMM ^D, ^YYYY ^hh:^mm:^ss.^ttt ", L"^D", L"Wednesday the fourteenth of October", 40},
    {L"no occurrence in this one", L"^ttt", L"007", 1},
};

// A copy of a wide text at an odd or an even address of a block of its own.
class PlacedText {
 public:
  PlacedText(const std::wstring& text, bool fOdd) : m_bytes((text.size() + 1) * sizeof(wchar_t) + 1) {
    m_lpsz = (const wchar_t*)memcpy(m_bytes.data() + (fOdd ? 1 : 0), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  }
  const wchar_t* get() const { return m_lpsz; }

 private:
  std::vector<char> m_bytes;  // new's blocks are aligned to 8 at least
  const wchar_t* m_lpsz;
};

TEST_F(Twinery1, WideTextsAtOddAddressesAreReadWhereTheyLie) {
  HANDLE hHeap = GetProcessHeap();
  for (const OddTextCase& c : kOddTextCases) {
    std::wstring source;
    for (size_t i = 0; i < c.cRepeats; ++i) source += c.lpszSource;
    const std::wstring expected = ReplacedReference(source, c.lpszFind, c.lpszReplacement);
    for (unsigned oddness = 1; oddness < 8; ++oddness) {
      SCOPED_TRACE(testkit::Narrow(c.lpszFind) + " -> " + testkit::Narrow(c.lpszReplacement) + ", " +
                   std::to_string(source.size()) + " characters, odd: " + (oddness & 1 ? "source " : "") +
                   (oddness & 2 ? "find " : "") + (oddness & 4 ? "replacement" : ""));
      const PlacedText placedSource(source, oddness & 1), placedFind(c.lpszFind, oddness & 2),
          placedReplacement(c.lpszReplacement, oddness & 4);
      SetLastError(0xdeadbeef);
      EXPECT_EQ(source.find(c.lpszFind) != std::wstring::npos, pFindTextW(placedSource.get(), placedFind.get()) != FALSE);
      LPWSTR pW = pReplaceTextW(placedSource.get(), placedFind.get(), placedReplacement.get());
      EXPECT_EQ(0xdeadbeefu, GetLastError());
      ASSERT_NE(nullptr, pW);
      EXPECT_EQ(expected, pW);
      HeapFree(hHeap, 0, pW);
    }
  }

  // A message at an odd address, and one character long (its last character is its first).
  for (const wchar_t* lpszMessage : {L"String 7 is missing.", L"\n"}) {
    const PlacedText placed(lpszMessage, true);
    std::string text;
    {
      testkit::CapturedStdErr captured;
      SetLastError(0x2000C000);
      EXPECT_EQ((DWORD)TRUE, pReportErrorW(placed.get(), 5, 1));
      EXPECT_EQ(0x2000C000u, GetLastError());
      text = captured.Take();
    }
    EXPECT_EQ(testkit::Narrow(lpszMessage) + (lpszMessage[1] == 0 ? "" : "\n") + "Error code = 5\n", text);
  }
}

// The narrow scans read aligned blocks: a text must be searched and replaced the same
// wherever it starts and ends in a block, up to the last byte of a readable page, with bytes
// above 0x7F in it (taken one by one under a single-byte code page, set here for the thread).
TEST_F(Twinery1, NarrowSearchDoesNotDependOnWhereTheTextLies) {
  testkit::ThreadLocaleScope english(MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT));
  ASSERT_TRUE(english.set());
  const std::string texts[] = {"^h", "x^hh", "^MM^mm^MM^mm^MM^mm^MM^mm^MM^mm^MM^mm^MM^mm^MM^mm^MM^mm^M",
                               "no caret in these sixty-four characters at all, none, not one!!",
                               "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopq^h",
                               "caf\xE9 ^D \xE9^D^\xE9 ^D", std::string(130, 'h') + "^h"};
  const char* tokens[] = {"^h", "^hh", "^M", "h", "!", "^D", "\xE9^D", "^"};
  testkit::PageBeforeNoAccess page;
  ASSERT_TRUE(page.ready());
  HANDLE hHeap = GetProcessHeap();
  for (const std::string& text : texts) {
    for (size_t offset = 0; offset < 66; ++offset) {
      SCOPED_TRACE(text + " at offset " + std::to_string(offset));
      // From the page's start (carets before and after the text), and ending at the page's end.
      memset(page.begin(), '^', page.size());
      char* lpszFromStart = page.begin() + offset;
      memcpy(lpszFromStart, text.c_str(), text.size() + 1);
      char* lpszAtEnd = page.end() - (text.size() + 1) - offset % 3;
      memcpy(lpszAtEnd, text.c_str(), text.size() + 1);
      for (const char* lpszText : {(const char*)lpszFromStart, (const char*)lpszAtEnd}) {
        for (const char* lpszToken : tokens) {
          EXPECT_EQ(text.find(lpszToken) != std::string::npos, pFindTextA(lpszText, lpszToken) != FALSE) << lpszToken;
          LPSTR pA = pReplaceTextA(lpszText, lpszToken, "<>");
          ASSERT_NE(nullptr, pA);
          EXPECT_EQ(ReplacedReference(text, lpszToken, "<>"), pA) << lpszToken;
          HeapFree(hHeap, 0, pA);
        }
      }
    }
  }
}

// Pieces between occurrences of every length from none to past three 16-byte moves, replacements
// from empty to longer than one move, one of them ending a readable page: each text must come
// out whole, exactly sized, and the source untouched.
TEST_F(Twinery1, ReplaceCopiesPiecesOfEveryLength) {
  testkit::PageBeforeNoAccess page;
  ASSERT_TRUE(page.ready());
  std::string source;
  for (size_t cchGap = 0; cchGap <= 50; ++cchGap) source += std::string(cchGap, (char)('a' + cchGap % 26)) + "^ss";
  source += "tail";
  const std::string sourceKept = source;
  HANDLE hHeap = GetProcessHeap();
  for (const char* lpszRepl : {"", "3", "0123456", "01234567", "012345678", "0123456789abcdef", "0123456789abcdefg"}) {
    for (bool fAtPageEnd : {false, true}) {
      SCOPED_TRACE(std::string(lpszRepl) + (fAtPageEnd ? " at the page's end" : ""));
      std::string expected = ReplacedReference(source, "^ss", lpszRepl);
      std::string repl = lpszRepl;
      const char* lpszA = repl.c_str();
      if (fAtPageEnd) lpszA = (const char*)memcpy(page.end() - (repl.size() + 1), repl.c_str(), repl.size() + 1);
      LPSTR pA = pReplaceTextA(source.c_str(), "^ss", lpszA);
      ASSERT_NE(nullptr, pA);
      EXPECT_EQ(expected, pA);
      EXPECT_EQ(expected.size() + 1, HeapSize(hHeap, 0, pA));
      HeapFree(hHeap, 0, pA);

      std::wstring wRepl = testkit::Widen(repl), wSource = testkit::Widen(source);
      const wchar_t* lpszW = wRepl.c_str();
      if (fAtPageEnd)
        lpszW = (const wchar_t*)memcpy(page.end() - (wRepl.size() + 1) * sizeof(wchar_t), wRepl.c_str(),
                                      (wRepl.size() + 1) * sizeof(wchar_t));
      LPWSTR pW = pReplaceTextW(wSource.c_str(), L"^ss", lpszW);
      ASSERT_NE(nullptr, pW);
      EXPECT_EQ(testkit::Widen(expected), pW);
      EXPECT_EQ((expected.size() + 1) * sizeof(wchar_t), HeapSize(hHeap, 0, pW));
      HeapFree(hHeap, 0, pW);
      EXPECT_EQ(testkit::Widen(sourceKept), wSource);
    }
  }
  EXPECT_EQ(sourceKept, source);
}

// A replacement as long as its find text, in a source longer than a short one or with more
// occurrences than a short one keeps, is written straight into a block of the source's size,
// its last spans apart. The last occurrence at every distance from the terminator, back to back
// runs of occurrences across the length where the last spans begin to be set apart, the source
// at every start within a span: each result must come out whole and exactly sized, and nothing
// may be written past it (which the suite's heap-checking run sees).
struct SameLengthCase {
  const char* lpszFind;
  const char* lpszReplacement;
};

const SameLengthCase kSameLengthCases[] = {
    {"^D", "14"},
    {"^hh", "<9>"},
    {"^YYYY ^h", "2015 09h"},                  // wide: the longest find text of one compare
    {"^WWWW, ^MMMM ^D,", "Wed, Oct 14 2015"},  // narrow: the same
};

// The sources of one case: cch characters of filler holding the find text every 23 characters
// and once more ending cchFromEnd characters before the terminator; and the find text cRepeats
// times over, alone.
std::vector<std::string> SameLengthSources(const std::string& find) {
  std::vector<std::string> sources;
  for (size_t cchFromEnd = 0; cchFromEnd < 100; ++cchFromEnd) {
    std::string source(600, '-');
    for (size_t i = 0; i + 23 < source.size() - cchFromEnd - find.size(); i += 23) source.replace(i, find.size(), find);
    source.replace(source.size() - cchFromEnd - find.size(), find.size(), find);
    sources.push_back(source);
  }
  for (size_t cRepeats = 33; cRepeats <= 70; ++cRepeats) {
    std::string source;
    for (size_t i = 0; i < cRepeats; ++i) source += find;
    sources.push_back(source);
  }
  return sources;
}

TEST_F(Twinery1, SameLengthReplacementsFillABlockOfTheSourcesSize) {
  HANDLE hHeap = GetProcessHeap();
  alignas(64) static char buffer[4096];
  for (const SameLengthCase& c : kSameLengthCases) {
    const std::wstring wFind = testkit::Widen(c.lpszFind), wRepl = testkit::Widen(c.lpszReplacement);
    for (const std::string& source : SameLengthSources(c.lpszFind)) {
      const std::string expected = ReplacedReference(source, c.lpszFind, c.lpszReplacement);
      const std::wstring wSource = testkit::Widen(source), wExpected = testkit::Widen(expected);
      for (size_t cbOffset = 0; cbOffset < 32 && !HasFailure(); ++cbOffset) {
        SCOPED_TRACE(std::string(c.lpszFind) + " in " + std::to_string(source.size()) + " characters ending \"" +
                     source.substr(source.size() - 24) + "\", offset " + std::to_string(cbOffset));
        memset(buffer, '^', sizeof buffer);
        const char* lpszA = (const char*)memcpy(buffer + cbOffset, source.c_str(), source.size() + 1);
        SetLastError(0xdeadbeef);
        LPSTR pA = pReplaceTextA(lpszA, c.lpszFind, c.lpszReplacement);
        EXPECT_EQ(0xdeadbeefu, GetLastError());
        ASSERT_NE(nullptr, pA);
        EXPECT_EQ(expected, pA);
        EXPECT_EQ(expected.size() + 1, HeapSize(hHeap, 0, pA));
        HeapFree(hHeap, 0, pA);
        if (cbOffset % 2 != 0) continue;  // wide texts at odd addresses take another pass
        const wchar_t* lpszW =
            (const wchar_t*)memcpy(buffer + cbOffset, wSource.c_str(), (wSource.size() + 1) * sizeof(wchar_t));
        LPWSTR pW = pReplaceTextW(lpszW, wFind.c_str(), wRepl.c_str());
        EXPECT_EQ(0xdeadbeefu, GetLastError());
        ASSERT_NE(nullptr, pW);
        EXPECT_EQ(wExpected, pW);
        EXPECT_EQ((wExpected.size() + 1) * sizeof(wchar_t), HeapSize(hHeap, 0, pW));
        HeapFree(hHeap, 0, pW);
      }
    }
  }
}

// Arguments ReplaceText refuses: each of the three null, and an empty find text.
struct RefusedCase {
  const char* lpszWhat;
  const char* lpszSource;
  const char* lpszFind;
  const char* lpszReplacement;
};

const RefusedCase kRefusedCases[] = {
    {"empty find text", "abc", "", "x"},
    {"null source", nullptr, "a", "x"},
    {"null find text", "abc", nullptr, "x"},
    {"null replacement", "abc", "a", nullptr},
};

TEST_F(Twinery1, ReplaceRefusesAnEmptyFindOrNullArguments) {
  auto widened = [](const char* lpsz) { return lpsz ? std::optional<std::wstring>(testkit::Widen(lpsz)) : std::nullopt; };
  auto wide = [](const std::optional<std::wstring>& text) { return text ? text->c_str() : nullptr; };
  for (const RefusedCase& c : kRefusedCases) {
    SCOPED_TRACE(c.lpszWhat);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(nullptr, pReplaceTextA(c.lpszSource, c.lpszFind, c.lpszReplacement));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
    const auto source = widened(c.lpszSource), find = widened(c.lpszFind), repl = widened(c.lpszReplacement);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(nullptr, pReplaceTextW(wide(source), wide(find), wide(repl)));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
  }
}

// Results at the 32-bit wrap, reached by a long replacement repeated: a source of cFound find
// texts ("a") and cchOther other characters, each "a" replaced by cchReplacement characters.
// A result of more than 0xFFFFFFFF bytes with its terminator is refused with
// ERROR_ARITHMETIC_OVERFLOW; one that fits but cannot be allocated, with ERROR_NOT_ENOUGH_MEMORY.
// Short sources (up to 32 occurrences in up to 512 bytes) and longer ones size their result
// differently; each is taken up to the wrap, narrow and wide.
struct WrapCase {
  unsigned cFound;
  unsigned cchOther;
  size_t cchReplacement;
  uint64_t cbResult;  // what the result would take, its terminator included
  DWORD dwError;
};

const uint64_t k4GiB = 1ull << 32;

const WrapCase kNarrowWrapCases[] = {
    {32, 30, (1u << 27) - 1, k4GiB - 1, ERROR_NOT_ENOUGH_MEMORY},
    {32, 31, (1u << 27) - 1, k4GiB, ERROR_ARITHMETIC_OVERFLOW},
    {32, 32, (1u << 27) - 1, k4GiB + 1, ERROR_ARITHMETIC_OVERFLOW},
    {64, 574, (1u << 26) - 9, k4GiB - 1, ERROR_NOT_ENOUGH_MEMORY},
    {64, 575, (1u << 26) - 9, k4GiB, ERROR_ARITHMETIC_OVERFLOW},
    {64, 576, (1u << 26) - 9, k4GiB + 1, ERROR_ARITHMETIC_OVERFLOW},
};

// Wide results take two bytes a character: one character less or more than 4 GiB.
const WrapCase kWideWrapCases[] = {
    {32, 30, (1u << 26) - 1, k4GiB - 2, ERROR_NOT_ENOUGH_MEMORY},
    {32, 31, (1u << 26) - 1, k4GiB, ERROR_ARITHMETIC_OVERFLOW},
    {32, 32, (1u << 26) - 1, k4GiB + 2, ERROR_ARITHMETIC_OVERFLOW},
    {64, 574, (1u << 25) - 9, k4GiB - 2, ERROR_NOT_ENOUGH_MEMORY},
    {64, 575, (1u << 25) - 9, k4GiB, ERROR_ARITHMETIC_OVERFLOW},
    {64, 576, (1u << 25) - 9, k4GiB + 2, ERROR_ARITHMETIC_OVERFLOW},
};

// Runs the wrap cases of one width: every replacement is the tail of one long run of 'x'
// outside the heap.
template <typename CharT, typename ReplaceFn>
void CheckWrapCases(ReplaceFn pReplace, const WrapCase (&cases)[6]) {
  size_t cchLongest = 0;
  for (const WrapCase& c : cases) cchLongest = std::max(cchLongest, c.cchReplacement);
  CharT* lpRun = (CharT*)VirtualAlloc(nullptr, (cchLongest + 1) * sizeof(CharT), MEM_COMMIT | MEM_RESERVE,
                                      PAGE_READWRITE);
  ASSERT_NE(nullptr, lpRun);
  std::fill(lpRun, lpRun + cchLongest, (CharT)'x');
  lpRun[cchLongest] = 0;
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.cFound) + " occurrences, " + std::to_string(c.cchOther) + " others, result of " +
                 std::to_string(c.cbResult) + " bytes");
    ASSERT_EQ(c.cbResult, ((uint64_t)c.cFound * c.cchReplacement + c.cchOther + 1) * sizeof(CharT));
    std::basic_string<CharT> source(c.cFound, (CharT)'a');
    source.append(c.cchOther, (CharT)'b');
    const CharT szFind[] = {(CharT)'a', 0};
    CharT* lpResult;
    DWORD dwError;
    {
      testkit::ProvokedHeapWarnings refused(testkit::HeapWarning::Exhaustion);
      SetLastError(0xdeadbeef);
      lpResult = pReplace(source.c_str(), szFind, lpRun + (cchLongest - c.cchReplacement));
      dwError = GetLastError();
    }
    EXPECT_EQ(nullptr, lpResult);
    EXPECT_EQ(c.dwError, dwError);
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
  }
  VirtualFree(lpRun, 0, MEM_RELEASE);
}

TEST_F(Twinery1, ReplaceRefusesAResultThatReachesFourGiB) {
  CheckWrapCases<char>(pReplaceTextA, kNarrowWrapCases);
  CheckWrapCases<wchar_t>(pReplaceTextW, kWideWrapCases);
}

// With the default heap full, every way a result is sized and written fails the same: null
// and ERROR_NOT_ENOUGH_MEMORY, whether the result is made straight (a short source, or a longer
// one whose replacement is as long as its find text), in room on the stack, or in room on the
// heap (longer ones, the replacement of another length).
TEST_F(Twinery1, ReplaceReportsAnExhaustedHeap) {
  const size_t kSourceChars[] = {3, 100, 700, 5000};
  const char* const kReplacements[] = {"14", "9"};
  std::vector<std::string> narrowSources;
  std::vector<std::wstring> wideSources;
  for (size_t cch : kSourceChars) {
    std::string source;
    while (source.size() < cch) source += "^D-";
    narrowSources.push_back(source);
    wideSources.push_back(testkit::Widen(source));
  }
  const size_t cSources = sizeof kSourceChars / sizeof kSourceChars[0];
  const size_t cReplacements = sizeof kReplacements / sizeof kReplacements[0];
  struct Outcome {
    void* pResult;
    DWORD dwError;
  } narrow[cSources][cReplacements] = {}, wide[cSources][cReplacements] = {};
  std::wstring wideReplacements[cReplacements];
  for (size_t r = 0; r < cReplacements; ++r) wideReplacements[r] = testkit::Widen(kReplacements[r]);
  {
    testkit::DefaultHeapExhausted exhausted;
    ASSERT_TRUE(exhausted.ok());
    for (size_t i = 0; i < cSources; ++i) {
      for (size_t r = 0; r < cReplacements; ++r) {
        SetLastError(0xdeadbeef);
        narrow[i][r].pResult = pReplaceTextA(narrowSources[i].c_str(), "^D", kReplacements[r]);
        narrow[i][r].dwError = GetLastError();
        SetLastError(0xdeadbeef);
        wide[i][r].pResult = pReplaceTextW(wideSources[i].c_str(), L"^D", wideReplacements[r].c_str());
        wide[i][r].dwError = GetLastError();
      }
    }
  }
  for (size_t i = 0; i < cSources; ++i) {
    for (size_t r = 0; r < cReplacements; ++r) {
      SCOPED_TRACE(std::to_string(kSourceChars[i]) + " characters, ^D -> " + kReplacements[r]);
      EXPECT_EQ(nullptr, narrow[i][r].pResult);
      EXPECT_EQ((DWORD)ERROR_NOT_ENOUGH_MEMORY, narrow[i][r].dwError);
      EXPECT_EQ(nullptr, wide[i][r].pResult);
      EXPECT_EQ((DWORD)ERROR_NOT_ENOUGH_MEMORY, wide[i][r].dwError);
    }
  }
  EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
  // The heap given back, the same calls succeed.
  for (const char* lpszRepl : kReplacements) {
    LPSTR pA = pReplaceTextA(narrowSources.back().c_str(), "^D", lpszRepl);
    ASSERT_NE(nullptr, pA);
    EXPECT_EQ(ReplacedReference(narrowSources.back(), "^D", lpszRepl), pA);
    HeapFree(GetProcessHeap(), 0, pA);
  }
}

// The release is seen where the library makes it, at its import of HeapFree.
TEST_F(Twinery1, TextToBstrReleasesAHandedOverTextOnce) {
  HANDLE hHeap = GetProcessHeap();
  char* lpszText = NewHeapText("Wednesday 09:05");
  ASSERT_TRUE(testkit::IsLiveBlock(hHeap, lpszText));
  testkit::ReleaseSeam seam(m_hModule, {testkit::Releaser::HeapFree});
  ASSERT_TRUE(seam.ok());
  BSTR bstr = pTextToBstrA(lpszText, 0);
  ASSERT_NE(nullptr, bstr);
  std::vector<testkit::Release> releases = seam.Releases();
  ASSERT_EQ(1u, releases.size());
  EXPECT_EQ(lpszText, releases[0].lpBlock);
  EXPECT_EQ(hHeap, releases[0].hHeap);
  EXPECT_TRUE(releases[0].fReleased);
  EXPECT_TRUE(HeapValidate(hHeap, 0, nullptr));
  EXPECT_EQ(15u, SysStringLen(bstr));
  EXPECT_STREQ(L"Wednesday 09:05", bstr);
  SysFreeString(bstr);
}

TEST_F(Twinery1, TextToBstrKeepsWhatItMustNotRelease) {
  HANDLE hHeap = GetProcessHeap();
  testkit::ReleaseSeam seam(m_hModule, {testkit::Releaser::HeapFree});
  ASSERT_TRUE(seam.ok());
  // Kept on request: the caller can still release it.
  char* lpszKept = NewHeapText("kept");
  BSTR bstr = pTextToBstrA(lpszKept, TWINERY_KEEP_TEXT);
  ASSERT_NE(nullptr, bstr);
  EXPECT_STREQ(L"kept", bstr);
  SysFreeString(bstr);
  EXPECT_TRUE(testkit::IsLiveBlock(hHeap, lpszKept));
  EXPECT_TRUE(HeapFree(hHeap, 0, lpszKept));

  // An empty text is never released: a constant one, and even a heap block.
  static char szConstantEmpty[] = "";
  bstr = pTextToBstrA(szConstantEmpty, 0);
  ASSERT_NE(nullptr, bstr);
  EXPECT_EQ(0u, SysStringLen(bstr));
  SysFreeString(bstr);
  char* lpszEmpty = NewHeapText("");
  bstr = pTextToBstrA(lpszEmpty, 0);
  ASSERT_NE(nullptr, bstr);
  EXPECT_EQ(0u, SysStringLen(bstr));
  SysFreeString(bstr);
  EXPECT_TRUE(testkit::IsLiveBlock(hHeap, lpszEmpty));
  EXPECT_TRUE(HeapFree(hHeap, 0, lpszEmpty));

  // An unknown flag touches nothing.
  char* lpszText = NewHeapText("x");
  SetLastError(0xdeadbeef);
  EXPECT_EQ(nullptr, pTextToBstrA(lpszText, 0x80));
  EXPECT_EQ((DWORD)ERROR_INVALID_FLAGS, GetLastError());
  EXPECT_TRUE(testkit::IsLiveBlock(hHeap, lpszText));
  EXPECT_TRUE(seam.Releases().empty()) << "the library released a text it had to keep";
  EXPECT_TRUE(HeapFree(hHeap, 0, lpszText));
}

struct ReportCase {
  const wchar_t* lpszMessage;
  DWORD dwCode;
  DWORD dwRadix;
  const char* lpszExpected;
};

const ReportCase kReportCases[] = {
    {L"String 7 is missing.", 0x2000C000, 0, "String 7 is missing.\nError code = 0x2000c000\n"},
    {L"String 7 is missing.", 1814, 1, "String 7 is missing.\nError code = 1814\n"},
    {L"Octal", 8, 2, "Octal\nError code = o10\n"},
    {L"Other radix", 255, 16, "Other radix\nError code = 0x000000ff\n"},
    {L"Ends in a line feed\n", 2, 0, "Ends in a line feed\nError code = 0x00000002\n"},
    {nullptr, 5, 1, "Error code = 5\n"},
};

TEST_F(Twinery1, ReportErrorWritesToStandardErrorAndKeepsLastError) {
  for (const ReportCase& c : kReportCases) {
    SCOPED_TRACE(c.lpszExpected);
    std::string text;
    DWORD dwResult = 0, dwError = 0;
    {
      testkit::CapturedStdErr captured;
      SetLastError(0x2000C000);
      dwResult = pReportErrorW(c.lpszMessage, c.dwCode, c.dwRadix);
      dwError = GetLastError();
      text = captured.Take();
    }
    EXPECT_EQ((DWORD)TRUE, dwResult);
    EXPECT_EQ(0x2000C000u, dwError);
    EXPECT_EQ(c.lpszExpected, text);
  }
}

}  // namespace
