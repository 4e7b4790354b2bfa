// Both builds of Twinery1's search and replace routines (kernels.h), side by side in one
// program: each must give what the standard library gives, wherever its texts lie. The DLL runs
// only the build that the processor allows; here the other one is held to the same results.
#include "kernels.h"
#include "twinery1_private.h"
#include "testkit/testkit.h"
#include "text_reference.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct Build {
  const char* lpszName;
  bool fNeedsAvx2;
  const twinery::Kernels* pKernels;
};

const Build kBuilds[] = {
    {"sse2", false, &twinery::sse2::kKernels},
    {"avx2", true, &twinery::avx2::kKernels},
};

void PrintTo(const Build& build, std::ostream* pStream) { *pStream << build.lpszName; }

BOOL Contains(const Build& b, const char* t, const char* k) { return b.pKernels->pContainsA(t, k); }
BOOL Contains(const Build& b, const wchar_t* t, const wchar_t* k) { return b.pKernels->pContainsW(t, k); }
char* ReplaceAll(const Build& b, HANDLE h, const char* s, const char* f, const char* r) {
  return b.pKernels->pReplaceAllA(h, s, f, r);
}
wchar_t* ReplaceAll(const Build& b, HANDLE h, const wchar_t* s, const wchar_t* f, const wchar_t* r) {
  return b.pKernels->pReplaceAllW(h, s, f, r);
}

std::string Shown(const std::string& s) { return s; }
std::string Shown(const std::wstring& s) { return testkit::Narrow(s); }

class Twinery1Kernels : public ::testing::TestWithParam<Build> {
 public:
  void SetUp() override {
    if (GetParam().fNeedsAvx2 && !twinery::ProcessorHasAvx2()) {
      // Where the platform reports AVX2, the check that chooses the build must see it too: else
      // the AVX2 build would never run, here or in the DLL.
      ASSERT_FALSE(IsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE))
          << "the platform reports AVX2, ProcessorHasAvx2 does not";
      GTEST_SKIP() << "this processor has no AVX2 (or the system does not keep its registers): the AVX2 build "
                      "is not tested here; the DLL runs the SSE2 build, which twinery1_sse2_tests test";
    }
    ASSERT_TRUE(m_english.set());
    ASSERT_NE(nullptr, m_hHeap);
  }
  void TearDown() override {
    if (m_hHeap != nullptr) HeapDestroy(m_hHeap);
  }

  // The text copied to lpWhere (its terminator included), searched and replaced there: the
  // results must equal the standard library's, the replacement an exactly sized block of the
  // heap it was asked of (a heap of the test's own), the last-error value untouched and the
  // text unchanged. The find text is copied to lpFindWhere when that is given.
  template <typename CharT>
  void Check(const std::basic_string<CharT>& text, const std::basic_string<CharT>& find,
             const std::basic_string<CharT>& repl, void* lpWhere, void* lpFindWhere = nullptr) {
    SCOPED_TRACE("\"" + Shown(text) + "\" / \"" + Shown(find) + "\" -> \"" + Shown(repl) + "\"");
    CharT* lpszText = (CharT*)memcpy(lpWhere, text.c_str(), (text.size() + 1) * sizeof(CharT));
    const CharT* lpszFind =
        lpFindWhere != nullptr ? (CharT*)memcpy(lpFindWhere, find.c_str(), (find.size() + 1) * sizeof(CharT))
                               : find.c_str();
    SetLastError(0xdeadbeef);
    EXPECT_EQ(text.find(find) != std::basic_string<CharT>::npos, Contains(GetParam(), lpszText, lpszFind) != FALSE);
    CharT* lpszResult = ReplaceAll(GetParam(), m_hHeap, lpszText, lpszFind, repl.c_str());
    EXPECT_EQ(0xdeadbeefu, GetLastError());
    ASSERT_NE(nullptr, lpszResult);
    const std::basic_string<CharT> expected = ReplacedReference(text, find, repl);
    EXPECT_EQ(expected, lpszResult);
    EXPECT_EQ((expected.size() + 1) * sizeof(CharT), HeapSize(m_hHeap, 0, lpszResult));
    EXPECT_EQ(text, lpszText);
    EXPECT_TRUE(HeapFree(m_hHeap, 0, lpszResult));
  }

  HANDLE m_hHeap = HeapCreate(0, 0, 0);

  testkit::ThreadLocaleScope m_english{MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT)};
};

// A random text of up to cchMax characters drawn from an alphabet.
template <typename CharT>
std::basic_string<CharT> RandomText(std::mt19937& rng, const std::basic_string<CharT>& alphabet, size_t cchMin,
                                    size_t cchMax) {
  std::basic_string<CharT> text(std::uniform_int_distribution<size_t>(cchMin, cchMax)(rng), CharT());
  for (CharT& ch : text) ch = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
  return text;
}

// Texts, find texts and replacements from a few characters, so that occurrences, near misses
// and overlaps are common; each at every start within a line, carets around it.
template <typename CharT>
void RandomCases(Twinery1Kernels& test, const std::basic_string<CharT>& alphabet, unsigned cCases) {
  std::mt19937 rng(20261221);
  alignas(64) static char buffer[2048];
  for (unsigned i = 0; i < cCases && !::testing::Test::HasFatalFailure(); ++i) {
    const auto text = RandomText(rng, alphabet, 0, i % 8 == 0 ? 600 : 90);
    const auto find = RandomText(rng, alphabet, 1, 5);
    const auto repl = RandomText(rng, alphabet, 0, i % 16 == 0 ? 40 : 9);
    const size_t cbOffset = i % 64;
    memset(buffer, '^', sizeof buffer);
    test.Check(text, find, repl, buffer + cbOffset);
  }
}

TEST_P(Twinery1Kernels, AgreeWithTheStandardLibraryOnRandomTexts) {
  RandomCases<char>(*this, "^^^aDDM\xE9", 4000);
  RandomCases<wchar_t>(*this, L"^^^aDDM\x3042", 4000);
}

// Texts whose terminator ends a readable page, before a page that may not be read: every scan
// must stay in the text's own page, at every length up to a few lines.
TEST_P(Twinery1Kernels, StayInTheTextsPage) {
  testkit::PageBeforeNoAccess page;
  ASSERT_TRUE(page.ready());
  for (size_t cch = 0; cch < 140 && !HasFatalFailure(); ++cch) {
    std::string text(cch, 'a');
    for (size_t i = 0; i + 3 <= cch; i += 7) text.replace(i, 3, "^DD");
    for (size_t cbBefore : {0, 1, 3}) {
      Check<char>(text, "^DD", "1234", page.end() - cbBefore - (cch + 1));
      Check<char>(text, "a", "", page.end() - cbBefore - (cch + 1));
      const std::wstring wText = testkit::Widen(text);
      char* lpWide = page.end() - cbBefore - (cch + 1) * sizeof(wchar_t);
      Check<wchar_t>(wText, L"^DD", L"1234", lpWide);
      Check<wchar_t>(wText, L"aa^", L"", lpWide);
      Check<wchar_t>(wText, L"^", L"0123456789abcdef0123456789", lpWide);
    }
  }
}

// The paths that short texts do not take: results beyond the stack's room, replacements that
// may grow the text by more than a quarter (counted first) or by less (written into room as
// for all occurrences), and find texts and replacements longer than one compare or one move.
TEST_P(Twinery1Kernels, LongTextsAndLongPieces) {
  std::wstring dense;
  for (int i = 0; i < 3000; ++i) dense += L"^WWWW, ^D ";
  std::vector<wchar_t> buffer(dense.size() + 64);
  struct Piece {
    const wchar_t* lpszFind;
    const wchar_t* lpszRepl;
  } pieces[] = {
      {L"^WWWW", L"Wednesday"},
      {L"^WWWW", L"^WWWWW"},
      {L"^D", L"14"},
      {L" ", L"0123456789abcdefghijklmnopqrstuvwxyz0123456789"},
      {L"^WWWW, ^D ^WWWW", L"<>"},
      {L"W", L""},
  };
  for (const Piece& piece : pieces) {
    Check<wchar_t>(dense, piece.lpszFind, piece.lpszRepl, buffer.data());
    Check<wchar_t>(dense, piece.lpszFind, piece.lpszRepl, (char*)buffer.data() + 1);
    Check<char>(testkit::Narrow(dense), testkit::Narrow(piece.lpszFind), testkit::Narrow(piece.lpszRepl),
                buffer.data());
  }
}

// Find texts longer than the span a search compares at once, each beside near misses that
// differ in its last character or in one within that span; the text, or the find text, ending
// a page before one that may not be read.
TEST_P(Twinery1Kernels, LongFindTextsAndFindTextsAtAPageEnd) {
  testkit::PageBeforeNoAccess page;
  ASSERT_TRUE(page.ready());
  alignas(64) static char buffer[512];
  const std::string kLong = "^hh:^mm:^ss at the end, 40 chars long!!";
  for (size_t cch : {15, 16, 17, 31, 32, 33, 40}) {
    const std::string find = kLong.substr(0, cch);
    std::string missLast = find, missEarly = find;
    missLast.back() = '#';
    missEarly[cch / 2] = '#';
    const std::string texts[] = {
        "^^" + missLast + "^h" + missEarly + " " + find + "^" + missLast + find.substr(0, cch - 1),
        missLast + missEarly + "^" + find.substr(0, cch - 1),
        find,
    };
    for (const std::string& text : texts) {
      for (size_t cbOffset : {0, 1, 37}) {
        Check<char>(text, find, "<>", buffer + cbOffset);
        Check<char>(text, find, "<>", buffer + cbOffset, page.end() - (cch + 1));
        const std::wstring wText = testkit::Widen(text), wFind = testkit::Widen(find);
        Check<wchar_t>(wText, wFind, L"<>", buffer + 2 * cbOffset);
        Check<wchar_t>(wText, wFind, L"<>", buffer + 2 * cbOffset, page.end() - (cch + 1) * sizeof(wchar_t));
      }
      Check<char>(text, find, "<>", page.end() - (text.size() + 1));
      Check<wchar_t>(testkit::Widen(text), testkit::Widen(find), L"<>",
                     page.end() - (text.size() + 1) * sizeof(wchar_t));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, Twinery1Kernels, ::testing::ValuesIn(kBuilds),
                         [](const ::testing::TestParamInfo<Build>& info) { return std::string(info.param.lpszName); });

}  // namespace
