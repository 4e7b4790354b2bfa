// The template engine, narrow and wide, in an English (United States) user locale.
#include "chronale_api.h"
#include "testkit/heap_warnings.h"
#include "testkit/release_seam.h"
#include "testkit/testkit.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using chronale_test::AsciiWide;
using chronale_test::Chronale;
using chronale_test::HeapBytes;

namespace {

struct DateEdit {
  int iField;  // 0: none; otherwise which SYSTEMTIME word to set
  WORD wValue;
};

enum Field { kNone, kYear, kMonth, kDayOfWeek, kDay, kHour, kMillis };

SYSTEMTIME DateWith(DateEdit edit) {
  SYSTEMTIME date = chronale_test::Wednesday14October2015();
  switch (edit.iField) {
    case kYear: date.wYear = edit.wValue; break;
    case kMonth: date.wMonth = edit.wValue; break;
    case kDayOfWeek: date.wDayOfWeek = edit.wValue; break;
    case kDay: date.wDay = edit.wValue; break;
    case kHour: date.wHour = edit.wValue; break;
    case kMillis: date.wMilliseconds = edit.wValue; break;
  }
  return date;
}

struct RenderCase {
  const char* lpszTemplate;
  DateEdit edit;
  const char* lpszExpected;
};

const RenderCase kRenderCases[] = {
    {"^WWWW, ^MMMM ^D, ^YYYY ^hh:^mm:^ss.^ttt", {kNone, 0}, "Wednesday, October 14, 2015 09:05:03.007"},
    {"^MMMM|^MMM|^MM|^DD|^D|^YYYY|^YY|^hh|^h|^mm|^ss|^WWWW|^WWW|^WW|^ttt", {kNone, 0},
     "October|Oct|10|14|14|2015|15|09|9|05|03|Wednesday|Wed|Wed|007"},
    {"^YY", {kYear, 2005}, "05"},
    {"^YYYY", {kYear, 5}, "   5"},
    {"^h", {kHour, 21}, "21"},
    {"^h", {kNone, 0}, "9"},
    {"^hh", {kHour, 0}, "00"},
    {"^WW", {kNone, 0}, "Wed"},
    {"^YYYYY", {kNone, 0}, "2015Y"},
    {"^MMMMM", {kNone, 0}, "OctoberM"},
    {"^hhh", {kNone, 0}, "09h"},
    {"^DD/^DD", {kNone, 0}, "14/14"},
    {"^D ^DD", {kDay, 5}, "5 05"},
    {"^MM ^mm", {kNone, 0}, "10 05"},
    {"^ttt", {kMillis, 999}, "999"},
    {"100% at ^hh", {kNone, 0}, "100% at 09"},
    {"%s%n%d ^D", {kNone, 0}, "%s%n%d 14"},
    {"^WWW", {kDayOfWeek, 0}, "Sun"},
    {"^WWWW", {kDayOfWeek, 7}, "Sunday"},
    {"[^MMM]", {kMonth, 13}, "[   ]"},
    {"^x ^ ^d ^y ^H", {kNone, 0}, "^x ^ ^d ^y ^H"},
    {"No token here", {kNone, 0}, "No token here"},
};

TEST(Reformat, FillsTemplatesInBothForms) {
  for (const RenderCase& c : kRenderCases) {
    SCOPED_TRACE(c.lpszTemplate);
    SYSTEMTIME date = DateWith(c.edit);

    SetLastError(0xdeadbeef);
    char* lpszA = Chronale().pReformatA(&date, c.lpszTemplate);
    EXPECT_EQ(0u, GetLastError());
    ASSERT_NE(nullptr, lpszA);
    EXPECT_STREQ(c.lpszExpected, lpszA);
    EXPECT_NE(c.lpszTemplate, lpszA);
    EXPECT_EQ(strlen(c.lpszExpected) + 1, HeapBytes(lpszA));
    chronale_test::Free(lpszA);

    std::wstring wideTemplate = AsciiWide(c.lpszTemplate);
    SetLastError(0xdeadbeef);
    wchar_t* lpszW = Chronale().pReformatW(&date, wideTemplate.c_str());
    EXPECT_EQ(0u, GetLastError());
    ASSERT_NE(nullptr, lpszW);
    EXPECT_EQ(AsciiWide(c.lpszExpected), lpszW);
    EXPECT_NE(wideTemplate.c_str(), lpszW);
    EXPECT_EQ((strlen(c.lpszExpected) + 1) * sizeof(wchar_t), HeapBytes(lpszW));
    chronale_test::Free(lpszW);
  }
}

// Templates from one to many times the sample, of every length modulo a block, at even and
// odd addresses, and ending a readable page: each comes out whole and exactly sized.
TEST(Reformat, FillsLongTemplatesExactlySized) {
  const SYSTEMTIME date = chronale_test::Wednesday14October2015();
  const std::wstring sample = L"^WWWW, ^MMMM ^D, ^YYYY ^hh:^mm:^ss.^ttt ";
  const std::wstring rendered = L"Wednesday, October 14, 2015 09:05:03.007 ";
  testkit::PageBeforeNoAccess page;
  ASSERT_TRUE(page.ready());
  std::vector<wchar_t> buffer(80 * sample.size() + 64);
  for (size_t cRepeats : {1, 2, 3, 7, 20, 64, 75}) {
    for (size_t cchLead = 0; cchLead < 40; cchLead += 3) {
      std::wstring templ(cchLead, L'x'), expected(cchLead, L'x');
      for (size_t i = 0; i < cRepeats; ++i) templ += sample, expected += rendered;
      const size_t cb = (templ.size() + 1) * sizeof(wchar_t);
      std::vector<char*> places = {(char*)buffer.data(), (char*)buffer.data() + 1};
      if (cb <= page.size()) places.push_back(page.end() - cb);
      for (char* lpPlace : places) {
        SCOPED_TRACE(std::to_string(cRepeats) + " repetitions, " + std::to_string(cchLead) + " lead, at " +
                     std::to_string((uintptr_t)lpPlace & 4095));
        const wchar_t* lpszTemplate = (const wchar_t*)memcpy(lpPlace, templ.c_str(), cb);
        SetLastError(0xdeadbeef);
        wchar_t* lpszW = Chronale().pReformatW(&date, lpszTemplate);
        EXPECT_EQ(0u, GetLastError());
        ASSERT_NE(nullptr, lpszW);
        EXPECT_EQ(expected, lpszW);
        EXPECT_EQ((expected.size() + 1) * sizeof(wchar_t), HeapBytes(lpszW));
        chronale_test::Free(lpszW);
      }
    }
  }
}

TEST(Reformat, LeavesTheCallersTemplateAlone) {
  SYSTEMTIME date = chronale_test::Wednesday14October2015();
  wchar_t szTemplate[] = L"^hh:^mm";
  wchar_t* lpszResult = Chronale().pReformatW(&date, szTemplate);
  EXPECT_STREQ(L"09:05", lpszResult);
  EXPECT_STREQ(L"^hh:^mm", szTemplate);
  chronale_test::Free(lpszResult);
}

struct FailureCase {
  const char* lpszName;
  const char* lpszTemplate;  // nullptr: a null template
  DateEdit edit;
  DWORD dwLastError;
};

const FailureCase kFailureCases[] = {
    {"null template", nullptr, {kNone, 0}, CHRONALE_E_NULL_TEMPLATE},
    {"empty template", "", {kNone, 0}, CHRONALE_E_EMPTY_TEMPLATE},
    {"month 0", "^D", {kMonth, 0}, CHRONALE_E_BAD_MONTH},
    {"month 14", "^D", {kMonth, 14}, CHRONALE_E_BAD_MONTH},
    {"day of the week 8", "^D", {kDayOfWeek, 8}, CHRONALE_E_BAD_WEEKDAY},
    {"bad month, no token", "plain", {kMonth, 14}, CHRONALE_E_BAD_MONTH},
    // Month 13 has an empty name: a text that is nothing but that name comes out empty, which
    // must not pass for a success.
    {"empty text after filling", "^MMMM", {kMonth, 13}, ERROR_INVALID_DATA},
};

TEST(Reformat, FailsWithTheConstantEmptyStringAndAReason) {
  SYSTEMTIME good = chronale_test::Wednesday14October2015();
  const char* lpszEmptyA = Chronale().pReformatA(&good, nullptr);
  const wchar_t* lpszEmptyW = Chronale().pReformatW(&good, nullptr);
  ASSERT_NE(nullptr, lpszEmptyA);
  ASSERT_NE(nullptr, lpszEmptyW);
  EXPECT_EQ(0, *lpszEmptyA);
  EXPECT_EQ(0, *lpszEmptyW);
  {
    testkit::ProvokedHeapWarnings warnings(testkit::HeapWarning::BadPointer);
    EXPECT_EQ((SIZE_T)-1, HeapBytes(lpszEmptyA)) << "the failure result is not a heap block";
    EXPECT_EQ((SIZE_T)-1, HeapBytes(lpszEmptyW));
  }
  // Never written: a caller who tries faults instead of changing it for every later call.
  for (const void* lpEmpty : {(const void*)lpszEmptyA, (const void*)lpszEmptyW}) {
    testkit::Page page = testkit::QueryPage(lpEmpty);
    EXPECT_TRUE(page.readOnly()) << lpEmpty << ": protection 0x" << std::hex << page.protect;
    EXPECT_EQ((const void*)Chronale().hModule, page.allocationBase) << "in Chronale's own image";
  }

  for (const FailureCase& c : kFailureCases) {
    SCOPED_TRACE(c.lpszName);
    SYSTEMTIME date = DateWith(c.edit);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(lpszEmptyA, Chronale().pReformatA(&date, c.lpszTemplate));
    EXPECT_EQ(c.dwLastError, GetLastError());

    std::wstring wideTemplate = c.lpszTemplate ? AsciiWide(c.lpszTemplate) : L"";
    SetLastError(0xdeadbeef);
    EXPECT_EQ(lpszEmptyW, Chronale().pReformatW(&date, c.lpszTemplate ? wideTemplate.c_str() : nullptr));
    EXPECT_EQ(c.dwLastError, GetLastError());
  }
}

// Process-heap blocks that the routines under test allocated and nobody has released yet,
// counted at the imports of Chronale and Twinery1 (which allocate) and of this program (which
// releases the results). A checking heap holds released blocks back for a while, so a count of
// the heap's busy blocks would not settle.
namespace live_blocks {

decltype(&HeapAlloc) s_pfnAlloc;
decltype(&HeapFree) s_pfnFree;
volatile LONG s_cLive;

LPVOID WINAPI CountingAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T cb) {
  LPVOID lpBlock = s_pfnAlloc(hHeap, dwFlags, cb);
  if (lpBlock != nullptr && hHeap == GetProcessHeap()) InterlockedIncrement(&s_cLive);
  return lpBlock;
}

BOOL WINAPI CountingFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpBlock) {
  BOOL fFreed = s_pfnFree(hHeap, dwFlags, lpBlock);
  if (fFreed && lpBlock != nullptr && hHeap == GetProcessHeap()) InterlockedDecrement(&s_cLive);
  return fFreed;
}

}  // namespace live_blocks

// A call releases every block it allocated but its result: the names, the values, the texts
// between the rows, and on failure everything. (A re-allocation keeps the count.)
TEST(Reformat, LeavesNoBlocksBehind) {
  HMODULE hChronale = Chronale().hModule;  // loads Twinery1 too
  HMODULE hTwinery = GetModuleHandleW(L"Twinery1.dll");
  ASSERT_NE(nullptr, hTwinery);
  std::vector<std::unique_ptr<testkit::ImportPatch>> patches;
  for (HMODULE hModule : {hChronale, hTwinery, GetModuleHandleW(nullptr)}) {
    if (hModule != GetModuleHandleW(nullptr))
      patches.emplace_back(new testkit::ImportPatch(hModule, "KERNEL32.dll", "HeapAlloc",
                                                    (const void*)&live_blocks::CountingAlloc));
    patches.emplace_back(new testkit::ImportPatch(hModule, "KERNEL32.dll", "HeapFree",
                                                  (const void*)&live_blocks::CountingFree));
  }
  for (const auto& patch : patches) ASSERT_TRUE(patch->ok());
  live_blocks::s_pfnAlloc = (decltype(&HeapAlloc))patches[0]->original();
  live_blocks::s_pfnFree = (decltype(&HeapFree))patches[1]->original();
  auto liveBlocks = [] { return (LONG)live_blocks::s_cLive; };
  SYSTEMTIME month13 = DateWith({kMonth, 13});
  SYSTEMTIME badWeekday = DateWith({kDayOfWeek, 8});
  SYSTEMTIME good = chronale_test::Wednesday14October2015();
  auto oneRound = [&] {
    Chronale().pReformatW(&month13, L"^MMMM^MMMM");
    Chronale().pReformatA(&month13, "^MMMM");
    Chronale().pReformatW(&badWeekday, L"^D");
    chronale_test::Free(Chronale().pReformatW(&good, L"^WWWW ^MMMM ^D ^hh:^mm:^ss.^ttt"));
    chronale_test::Free(Chronale().pReformatA(&good, "^WWWW ^MMMM ^D ^hh:^mm:^ss.^ttt"));
    chronale_test::Free(Chronale().pReformatA(&good, "no token"));
  };
  oneRound();  // whatever a first call sets up for good is in place before counting
  LONG cBefore = liveBlocks();
  wchar_t* lpszResult = Chronale().pReformatW(&good, L"^D");
  EXPECT_EQ(cBefore + 1, liveBlocks()) << "the count sees the result";
  chronale_test::Free(lpszResult);
  for (int i = 0; i < 20; ++i) oneRound();
  EXPECT_EQ(cBefore, liveBlocks());
}

}  // namespace

namespace {

// Calls that succeed and still leave a last error behind, as the platform's own calls may: each
// stands in, in Chronale's import table, for the routine it passes the call on to.
namespace stray_error {

constexpr DWORD kLeftBehind = ERROR_ALREADY_EXISTS;

decltype(&HeapAlloc) s_pfnHeapAlloc;
decltype(&HeapReAlloc) s_pfnHeapReAlloc;
decltype(&GetCalendarInfoA) s_pfnCalendarA;
decltype(&GetCalendarInfoW) s_pfnCalendarW;

LPVOID WINAPI HeapAllocLeaving(HANDLE hHeap, DWORD dwFlags, SIZE_T cb) {
  LPVOID lpBlock = s_pfnHeapAlloc(hHeap, dwFlags, cb);
  if (lpBlock != nullptr) SetLastError(kLeftBehind);
  return lpBlock;
}
LPVOID WINAPI HeapReAllocLeaving(HANDLE hHeap, DWORD dwFlags, LPVOID lpBlock, SIZE_T cb) {
  LPVOID lpResized = s_pfnHeapReAlloc(hHeap, dwFlags, lpBlock, cb);
  if (lpResized != nullptr) SetLastError(kLeftBehind);
  return lpResized;
}
int WINAPI CalendarALeaving(LCID lcid, CALID calendar, CALTYPE type, LPSTR lpBuffer, int cch, LPDWORD lpValue) {
  int cchWritten = s_pfnCalendarA(lcid, calendar, type, lpBuffer, cch, lpValue);
  if (cchWritten != 0) SetLastError(kLeftBehind);
  return cchWritten;
}
int WINAPI CalendarWLeaving(LCID lcid, CALID calendar, CALTYPE type, LPWSTR lpBuffer, int cch, LPDWORD lpValue) {
  int cchWritten = s_pfnCalendarW(lcid, calendar, type, lpBuffer, cch, lpValue);
  if (cchWritten != 0) SetLastError(kLeftBehind);
  return cchWritten;
}

}  // namespace stray_error

// The engine reads the last error only right after a call that failed: a value that a
// successful call left behind neither fails a rendering nor stands as its result's last error.
TEST(Reformat, ALastErrorLeftByASuccessfulCallIsNoFailure) {
  using namespace stray_error;
  struct {
    const char* lpszImport;
    const void* pfnStandIn;
    void* pfnOriginalSlot;
  } cases[] = {
      {"HeapAlloc", (const void*)&HeapAllocLeaving, &s_pfnHeapAlloc},
      {"HeapReAlloc", (const void*)&HeapReAllocLeaving, &s_pfnHeapReAlloc},
      {"GetCalendarInfoA", (const void*)&CalendarALeaving, &s_pfnCalendarA},
      {"GetCalendarInfoW", (const void*)&CalendarWLeaving, &s_pfnCalendarW},
  };
  const SYSTEMTIME date = chronale_test::Wednesday14October2015();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lpszImport);
    testkit::ImportPatch patch(Chronale().hModule, "KERNEL32.dll", c.lpszImport, c.pfnStandIn);
    ASSERT_TRUE(patch.ok());
    *(const void**)c.pfnOriginalSlot = patch.original();
    for (const char* lpszTemplate : {"^WWWW ^D ^MMM", "no token"}) {
      SCOPED_TRACE(lpszTemplate);
      std::string expected = lpszTemplate[0] == '^' ? "Wednesday 14 Oct" : lpszTemplate;
      SetLastError(0xdeadbeef);
      char* lpszA = Chronale().pReformatA(&date, lpszTemplate);
      EXPECT_EQ(0u, GetLastError());
      EXPECT_EQ(expected, lpszA);
      if (*lpszA != 0) chronale_test::Free(lpszA);

      std::wstring wideTemplate = AsciiWide(lpszTemplate);
      SetLastError(0xdeadbeef);
      wchar_t* lpszW = Chronale().pReformatW(&date, wideTemplate.c_str());
      EXPECT_EQ(0u, GetLastError());
      EXPECT_EQ(AsciiWide(expected.c_str()), lpszW);
      if (*lpszW != 0) chronale_test::Free(lpszW);
    }
  }
}

}  // namespace
