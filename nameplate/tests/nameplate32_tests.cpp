// Nameplate32.dll, loaded from the build's folder and called through its exports.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "formatstrings.h"
#include "nameplate32.h"
#include "stamp_parse.h"
#include "testkit/captured_stderr.h"
#include "testkit/heap_exhauster.h"
#include "testkit/heap_warnings.h"
#include "testkit/testkit.h"

namespace {

using testkit::CallMeasuringStack;
using testkit::Word;

HMODULE Library() {
  static HMODULE hLibrary = LoadLibraryW(testkit::BinFile(L"Nameplate32.dll").c_str());
  return hLibrary;
}

template <typename Fn>
Fn Export(const char *lpszName) {
  return (Fn)(void *)GetProcAddress(Library(), lpszName);
}

typedef LPCWSTR(__stdcall *GetStringFn)(HINSTANCE, UINT, int *);
typedef DWORD(__stdcall *ReportFn)(HINSTANCE, UINT, ULONG_PTR);
typedef LPWSTR(__cdecl *ProgramIdCFn)(LPCWSTR);
typedef LPWSTR(__stdcall *ProgramIdStdFn)(LPCWSTR);

// A constant text the library hands out lies on a read-only page of its own image, so that a
// caller who writes into it faults instead of changing it for every later call.
::testing::AssertionResult OnReadOnlyPageOfTheLibrary(const void *lpText) {
  testkit::Page page = testkit::QueryPage(lpText);
  if (page.readOnly() && page.allocationBase == (const void *)Library())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << lpText << ": protection 0x" << std::hex << page.protect
                                       << ", allocation base " << page.allocationBase
                                       << " (the library at " << (const void *)Library() << ")";
}

const wchar_t kText101[] =
    L"Application routine FB_LoadString was unable to load the specified string resource.\n"
    L"          Requested ID = %2d";
const wchar_t kText102[] = L"\nAborting: Resource string ID %2d not found in specified library.\n\n";

// The last error that a rendering of an empty template leaves (Chronale's 0x20000006).
constexpr DWORD kStaleError = 0x20000006;

TEST(Nameplate32, ExportsSixRoutinesAtTheirOrdinals) {
  std::vector<testkit::Export> expected = {
      {1, "_NMPL_FormatCurrentTime@8"},        {2, "_NMPL_FormatSystemTime@8"},
      {3, "_NMPL_GetUnicodeStringPointer@12"}, {4, "NMPL_ProgramIDFromArgV_CDecl"},
      {5, "_NMPL_ProgramIDFromArgV_StdCall@4"}, {6, "_NMPL_ReportLoadStringError@12"},
  };
  EXPECT_EQ(expected, testkit::ReadExports(testkit::BinFile(L"Nameplate32.dll")));
}

TEST(Nameplate32, ImportsTheSystemsLibrariesAsBound) {
  const std::wstring file = testkit::BinFile(L"Nameplate32.dll");
  auto chronale = testkit::ImportsFrom(file, "Chronale.dll");
  std::sort(chronale.begin(), chronale.end(), [](auto &a, auto &b) { return a.ordinal < b.ordinal; });
  EXPECT_EQ((std::vector<testkit::Import>{{"Chronale.dll", "", 7}, {"Chronale.dll", "", 10}}), chronale);
  EXPECT_EQ((std::vector<testkit::Import>{
                {"Reclaimer32.dll", "_RC_Register_Default_Process_Heap_Ptr_Unprotected@4", 0}}),
            testkit::ImportsFrom(file, "Reclaimer32.dll"));
  EXPECT_EQ((std::vector<testkit::Import>{{"Twinery1.dll", "", 7}}), testkit::ImportsFrom(file, "Twinery1.dll"));
  // Everything else comes from the platform.
  for (const auto &import : testkit::ReadImports(file)) {
    std::string dll = import.dll;
    std::transform(dll.begin(), dll.end(), dll.begin(), ::tolower);
    EXPECT_TRUE(dll == "chronale.dll" || dll == "reclaimer32.dll" || dll == "twinery1.dll" ||
                dll == "kernel32.dll" || dll == "user32.dll" || dll == "msvcrt.dll")
        << import.dll << " " << import.name;
  }
}

TEST(Nameplate32, EachExportCleansTheStackItsNameStates) {
  const wchar_t wszPath[] = L"C:\\dir\\prog.exe";
  SYSTEMTIME time = {2015, 10, 3, 14, 9, 5, 3, 7};
  struct { const char *name; std::initializer_list<uint32_t> args; int removed; } cases[] = {
      {"_NMPL_GetUnicodeStringPointer@12", {Word(Library()), 101, 0}, 12},
      {"NMPL_ProgramIDFromArgV_CDecl", {Word(wszPath)}, 0},
      {"_NMPL_ProgramIDFromArgV_StdCall@4", {Word(wszPath)}, 4},
      {"_NMPL_FormatSystemTime@8", {43, Word(&time)}, 8},
      {"_NMPL_FormatCurrentTime@8", {43, 1}, 8},
  };
  for (const auto &c : cases) {
    const void *fn = (const void *)GetProcAddress(Library(), c.name);
    ASSERT_NE(nullptr, fn) << c.name;
    auto call = CallMeasuringStack(fn, c.args);
    EXPECT_EQ(c.removed, call.bytesRemoved) << c.name;
    EXPECT_NE(0u, call.eax) << c.name;
  }
  testkit::CapturedStdErr quiet;
  auto report = CallMeasuringStack((const void *)GetProcAddress(Library(), "_NMPL_ReportLoadStringError@12"),
                                   {0, 7, 0});
  EXPECT_EQ(12, report.bytesRemoved);
  EXPECT_NE(0u, report.eax);
}

TEST(GetUnicodeStringPointer, PointsIntoTheStringTable) {
  auto getString = Export<GetStringFn>("_NMPL_GetUnicodeStringPointer@12");
  struct { HINSTANCE module; UINT id; const wchar_t *text; int length; } cases[] = {
      {Library(), 101, kText101, 112},
      {Library(), 102, kText102, 67},
      {nullptr, 110, L"CDECL", 5},  // NULL: the program that started the process
      {nullptr, 111, L"", 0},       // stored as its NUL alone: a string, not a missing one
  };
  for (const auto &c : cases) {
    int length = -99;
    SetLastError(0xdeadbeef);
    LPCWSTR lpszWithLength = getString(c.module, c.id, &length);
    LPCWSTR lpszPlain = getString(c.module, c.id, nullptr);
    ASSERT_NE(nullptr, lpszPlain) << c.id;
    EXPECT_EQ(std::wstring(c.text), lpszPlain) << c.id;
    EXPECT_EQ(lpszPlain, lpszWithLength) << "the same place in the resource, id " << c.id;
    EXPECT_EQ(c.length, length) << c.id;
    EXPECT_EQ(0xdeadbeef, GetLastError()) << c.id;
    // In place: the text lies inside the module's image.
    HMODULE hOwner = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       lpszPlain, &hOwner);
    EXPECT_EQ(c.module ? c.module : GetModuleHandleW(nullptr), hOwner) << c.id;
  }
}

// A missing string is reported and yields the empty string, never NULL, so that a caller may
// print it; the report's status is the thread's last error.
TEST(GetUnicodeStringPointer, MissingStringIsReportedAndYieldsAnEmptyString) {
  auto getString = Export<GetStringFn>("_NMPL_GetUnicodeStringPointer@12");
  for (bool bWithLength : {false, true}) {
    testkit::CapturedStdErr stderrPipe;
    int length = -99;
    SetLastError(0);
    LPCWSTR lpszText = getString(Library(), 4321, bWithLength ? &length : nullptr);
    DWORD dwLastError = GetLastError();
    std::string report = stderrPipe.Take();
    ASSERT_NE(nullptr, lpszText);
    EXPECT_EQ(L'\0', lpszText[0]);
    EXPECT_TRUE(OnReadOnlyPageOfTheLibrary(lpszText));
    EXPECT_NE(0u, dwLastError);
    if (bWithLength) {
      EXPECT_EQ(-1, length);
    }
    EXPECT_NE(std::string::npos, report.find("4321")) << report;
    char szCode[32];
    wsprintfA(szCode, "0x%08lx", dwLastError);
    EXPECT_NE(std::string::npos, report.find(szCode)) << report;
  }
}

// string_fixture.dll, mapped as the format-strings library is: as a data file.
HMODULE FixtureStrings() {
  static HMODULE hFixture =
      LoadLibraryExW(testkit::BinFile(L"string_fixture.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  return hFixture;
}

// What a report written by ReportErrorW should begin with: text 101 or 102 formatted with the id.
std::string ReportText(bool fWithReason, UINT iStringId) {
  const char *lpszFormat =
      fWithReason ? "Application routine FB_LoadString was unable to load the specified string resource.\n"
                    "          Requested ID = %2d"
                  : "\nAborting: Resource string ID %2d not found in specified library.\n\n";
  char szText[256];
  snprintf(szText, sizeof szText, lpszFormat, iStringId);
  return szText;
}

// A damaged string table (string_fixture.rc) gives nothing of itself away: a string stored
// without its NUL, counts that run past their block, a block cut short, a count cut in half.
// Each is a missing string, reported with ERROR_INVALID_DATA before anything reads past the
// block; the whole blocks beside them still serve.
TEST(GetUnicodeStringPointer, DamagedStringTableGivesAMissingString) {
  auto getString = Export<GetStringFn>("_NMPL_GetUnicodeStringPointer@12");
  ASSERT_NE(nullptr, FixtureStrings()) << "error " << GetLastError();
  struct { UINT id; const char *damage; } damaged[] = {
      {16, "stored without its NUL"},
      {32, "a later count runs past the block"},
      {33, "its count runs past the block"},
      {34, "after a count that runs past the block"},
      {48, "in a block cut short"},
      {51, "past the end of a block cut short"},
      {63, "the last of a block cut short"},
      {95, "its count half outside the block"},
      {80, "in a block whose last count is half outside it"},
  };
  for (const auto &c : damaged) {
    for (bool bWithLength : {false, true}) {
      SCOPED_TRACE(std::to_string(c.id) + ", " + c.damage + (bWithLength ? ", length asked" : ""));
      testkit::CapturedStdErr stderrPipe;
      int length = -99;
      SetLastError(0xdeadbeef);
      LPCWSTR lpszText = getString(FixtureStrings(), c.id, bWithLength ? &length : nullptr);
      DWORD dwLastError = GetLastError();
      std::string report = stderrPipe.Take();
      ASSERT_NE(nullptr, lpszText);
      EXPECT_EQ(L'\0', lpszText[0]);
      EXPECT_TRUE(OnReadOnlyPageOfTheLibrary(lpszText)) << "the library's empty string";
      EXPECT_EQ((DWORD)ERROR_INVALID_DATA, dwLastError);
      if (bWithLength) {
        EXPECT_EQ(-1, length);
      }
      EXPECT_EQ(0u, report.find(ReportText(true, c.id))) << report;
      EXPECT_NE(std::string::npos, report.find("Error code = 0x0000000d")) << report;
    }
  }
  struct { UINT id; const wchar_t *text; } whole[] = {{1, L"GOOD"}, {17, L"NEXT"}};
  for (const auto &c : whole) {
    testkit::CapturedStdErr stderrPipe;
    int length = -99;
    SetLastError(0xdeadbeef);
    LPCWSTR lpszText = getString(FixtureStrings(), c.id, &length);
    EXPECT_EQ(0xdeadbeef, GetLastError()) << c.id;
    EXPECT_EQ("", stderrPipe.Take()) << c.id;
    ASSERT_NE(nullptr, lpszText) << c.id;
    EXPECT_EQ(std::wstring(c.text), lpszText);
    EXPECT_EQ((int)wcslen(c.text), length) << c.id;
  }
}

// The report names the reason of the call that failed, or none, never a last error that an
// earlier call left behind (here the one a failed rendering leaves).
TEST(GetUnicodeStringPointer, ReportsTheFailedCallsReasonNotAStaleOne) {
  auto getString = Export<GetStringFn>("_NMPL_GetUnicodeStringPointer@12");
  ASSERT_NE(nullptr, FixtureStrings());
  struct { HINSTANCE module; UINT id; DWORD status; } cases[] = {
      {FixtureStrings(), 2, NMPL_E_STRING_NOT_FOUND},             // its block holds no such string
      {Library(), 100, NMPL_E_STRING_NOT_FOUND},
      {FixtureStrings(), 200, ERROR_RESOURCE_NAME_NOT_FOUND},     // no such block
  };
  for (const auto &c : cases) {
    testkit::CapturedStdErr stderrPipe;
    SetLastError(kStaleError);
    LPCWSTR lpszText = getString(c.module, c.id, nullptr);
    DWORD dwLastError = GetLastError();
    std::string report = stderrPipe.Take();
    EXPECT_EQ(std::wstring(), lpszText) << c.id;
    EXPECT_EQ(c.status, dwLastError) << c.id;
    EXPECT_EQ(0u, report.find(ReportText(c.status != NMPL_E_STRING_NOT_FOUND, c.id))) << report;
    char szCode[32];
    wsprintfA(szCode, "Error code = 0x%08lx", c.status);
    EXPECT_NE(std::string::npos, report.find(szCode)) << report;
  }
}

TEST(ReportLoadStringError, ReportsTheLastErrorOrItsOwnStatus) {
  auto report = Export<ReportFn>("_NMPL_ReportLoadStringError@12");
  struct { DWORD preset; UINT id; HINSTANCE module; DWORD status; std::string text; } cases[] = {
      {0, 7, nullptr, NMPL_E_STRING_NOT_FOUND,
       "\nAborting: Resource string ID  7 not found in specified library.\n\n"},
      {0, 123, (HINSTANCE)GetModuleHandleW(nullptr), NMPL_E_STRING_NOT_FOUND,
       "\nAborting: Resource string ID 123 not found in specified library.\n\n"},
      {ERROR_RESOURCE_NAME_NOT_FOUND, 7, (HINSTANCE)0x12340000, ERROR_RESOURCE_NAME_NOT_FOUND,
       "Application routine FB_LoadString was unable to load the specified string resource.\n"
       "          Requested ID =  7"},
  };
  for (const auto &c : cases) {
    testkit::CapturedStdErr stderrPipe;
    SetLastError(c.preset);
    DWORD dwStatus = report(c.module, c.id, 0);
    DWORD dwLastError = GetLastError();
    std::string text = stderrPipe.Take();
    EXPECT_EQ(c.status, dwStatus) << c.id;
    EXPECT_EQ(c.status, dwLastError) << c.id;
    // Twinery1 writes the message, then the code's line.
    EXPECT_EQ(0u, text.find(c.text)) << text;
    char szCode[32];
    wsprintfA(szCode, "0x%08lx", c.status);
    EXPECT_NE(std::string::npos, text.find(szCode)) << text;
  }
}

TEST(ProgramIdFromArgV, BothConventionsGiveTheFileNameWithoutExtension) {
  auto fromC = Export<ProgramIdCFn>("NMPL_ProgramIDFromArgV_CDecl");
  auto fromStd = Export<ProgramIdStdFn>("_NMPL_ProgramIDFromArgV_StdCall@4");
  struct { const wchar_t *path; const wchar_t *id; } cases[] = {
      {L"C:\\dir\\prog.exe", L"prog"}, {L"prog.exe", L"prog"},
      {L"C:\\dir\\prog", L"prog"},     {L"C:\\a.b\\prog", L"prog"},
      {L"C:\\dir\\prog.", L"prog"},    {L"C:\\dir\\a.b.c", L"a.b"},
      {L"C:\\dir\\p", L"p"},           {L"p", L"p"},
      {L"C:/dir/prog.exe", L"C:/dir/prog"},
      {L"C:\\dir\\.exe", L".exe"},     {L"\\\\server\\share\\Tool.v2.exe", L"Tool.v2"},
      {L"C:\\dir\\", L""},             // no file name: an empty ID
  };
  for (const auto &c : cases) {
    SetLastError(0xdeadbeef);
    LPWSTR lpszC = fromC(c.path);
    LPWSTR lpszStd = fromStd(c.path);
    EXPECT_EQ(0xdeadbeef, GetLastError());
    EXPECT_EQ(std::wstring(c.id), lpszC) << testkit::Narrow(c.path);
    EXPECT_EQ(std::wstring(c.id), lpszStd) << testkit::Narrow(c.path);
    EXPECT_NE(lpszC, lpszStd) << "each call has its own block";
    SIZE_T cbExpected = (wcslen(c.id) + 1) * sizeof(wchar_t);
    EXPECT_EQ(cbExpected, HeapSize(GetProcessHeap(), 0, lpszC)) << testkit::Narrow(c.path);
    EXPECT_EQ(cbExpected, HeapSize(GetProcessHeap(), 0, lpszStd)) << testkit::Narrow(c.path);
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, lpszC));
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, lpszStd));
  }
}

TEST(ProgramIdFromArgV, NullAndEmptyPathsGiveStaticTexts) {
  auto fromC = Export<ProgramIdCFn>("NMPL_ProgramIDFromArgV_CDecl");
  auto fromStd = Export<ProgramIdStdFn>("_NMPL_ProgramIDFromArgV_StdCall@4");
  struct { const wchar_t *path; const wchar_t *text; } cases[] = {
      {nullptr, L"ERROR: The first string in the argument list passed into routine ProgramIDFromArgV is a null reference.\n"},
      {L"", L"ERROR: The first string in the argument list passed into routine ProgramIDFromArgV is the empty string.\n"},
  };
  for (const auto &c : cases) {
    SetLastError(0xdeadbeef);
    LPWSTR lpszC = fromC(c.path);
    LPWSTR lpszStd = fromStd(c.path);
    EXPECT_EQ(0xdeadbeef, GetLastError());
    EXPECT_EQ(std::wstring(c.text), lpszC);
    EXPECT_EQ(lpszC, lpszStd) << "the same static text";
    testkit::ProvokedHeapWarnings warnings(testkit::HeapWarning::BadPointer);
    EXPECT_EQ((SIZE_T)-1, HeapSize(GetProcessHeap(), 0, lpszC)) << "not a heap block";
    EXPECT_TRUE(OnReadOnlyPageOfTheLibrary(lpszC));
  }
}

// The allocation raises when the default heap is full: both exports catch it and hand back
// the static out-of-memory text, with the exception's code as the last error.
TEST(ProgramIdFromArgV, FailedAllocationGivesTheOutOfMemoryText) {
  auto fromC = Export<ProgramIdCFn>("NMPL_ProgramIDFromArgV_CDecl");
  auto fromStd = Export<ProgramIdStdFn>("_NMPL_ProgramIDFromArgV_StdCall@4");
  LPWSTR lpszC = nullptr, lpszStd = nullptr;
  DWORD dwErrorC = 0, dwErrorStd = 0;
  {
    testkit::DefaultHeapExhausted exhausted;
    ASSERT_TRUE(exhausted.ok());
    SetLastError(0xdeadbeef);
    lpszC = fromC(L"C:\\dir\\prog.exe");
    dwErrorC = GetLastError();
    SetLastError(0xdeadbeef);
    lpszStd = fromStd(L"C:\\dir\\prog.exe");
    dwErrorStd = GetLastError();
  }
  EXPECT_EQ(std::wstring(L"ERROR: Windows cannot allocate memory to the process.\n"), lpszC);
  EXPECT_EQ(lpszC, lpszStd) << "the same static text";
  EXPECT_TRUE(OnReadOnlyPageOfTheLibrary(lpszC));
  EXPECT_EQ((DWORD)STATUS_NO_MEMORY, dwErrorC);
  EXPECT_EQ((DWORD)STATUS_NO_MEMORY, dwErrorStd);
  // Afterwards the same call succeeds again.
  LPWSTR lpszId = fromStd(L"C:\\dir\\prog.exe");
  EXPECT_EQ(std::wstring(L"prog"), lpszId);
  HeapFree(GetProcessHeap(), 0, lpszId);
}

}  // namespace

namespace {

typedef LPWSTR(__stdcall *FormatSystemTimeFn)(DWORD, const SYSTEMTIME *);
typedef LPWSTR(__stdcall *FormatCurrentTimeFn)(DWORD, BOOL);

TEST(FormatSystemTime, RendersTheTemplatesOfTheFormatStringsLibrary) {
  auto format = Export<FormatSystemTimeFn>("_NMPL_FormatSystemTime@8");
  struct { DWORD id; SYSTEMTIME time; const wchar_t *text; } cases[] = {
      {43, {2015, 10, 3, 14, 9, 5, 3, 7}, L"2015-10-14 09:05:03.007"},
      {8, {2015, 10, 3, 14, 9, 5, 3, 7}, L"Wednesday, October 14, 2015 09:05:03"},
      {43, {1999, 12, 5, 31, 23, 59, 59, 999}, L"1999-12-31 23:59:59.999"},
  };
  for (const auto &c : cases) {
    LPWSTR lpszStamp = format(c.id, &c.time);
    ASSERT_NE(nullptr, lpszStamp) << c.id;
    EXPECT_EQ(std::wstring(c.text), lpszStamp);
    EXPECT_GE(HeapSize(GetProcessHeap(), 0, lpszStamp), (wcslen(c.text) + 1) * sizeof(wchar_t))
        << "a block of the default heap";
  }
}

// A template the format-strings library does not hold is reported, and no stamp is made: the
// last error is the status reported, not what a rendering of nothing would leave.
TEST(FormatSystemTime, MissingTemplateIsReportedAndGivesNull) {
  auto format = Export<FormatSystemTimeFn>("_NMPL_FormatSystemTime@8");
  SYSTEMTIME time = {2015, 10, 3, 14, 9, 5, 3, 7};
  ASSERT_NE(nullptr, format(43, &time)) << "the format-strings library is loaded";
  testkit::CapturedStdErr stderrPipe;
  SetLastError(0xdeadbeef);
  LPWSTR lpszStamp = format(9999, &time);
  DWORD dwLastError = GetLastError();
  std::string report = stderrPipe.Take();
  EXPECT_EQ(nullptr, lpszStamp);
  EXPECT_EQ((DWORD)ERROR_RESOURCE_NAME_NOT_FOUND, dwLastError);
  EXPECT_EQ(0u, report.find(ReportText(true, 9999))) << report;
}

// Time stamps read their templates through the same checks. A copy of Nameplate32 beside a copy
// of Chronale, whose format-strings library is string_fixture.dll: its string table is damaged,
// so every template is checked as it is fetched, and a damaged one gives a report and no stamp,
// never the text around it. (Loaded into this process; nothing else here has bound Chronale.)
// A folder of copies in the temporary folder, with the copy of Nameplate32 loaded from it;
// emptied at the end. The platform keeps the copies mapped until the process ends, so the
// folder itself stays, and the next run uses it again.
class CopiesFolder {
 public:
  CopiesFolder() {
    wchar_t wszTemp[MAX_PATH];
    GetTempPathW(MAX_PATH, wszTemp);
    m_folder = std::wstring(wszTemp) + L"nameplate_copies\\";
    m_fMade = CreateDirectoryW(m_folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
  }
  ~CopiesFolder() {
    if (m_hLoaded != nullptr) FreeLibrary(m_hLoaded);
    for (const std::wstring &name : m_names) DeleteFileW((m_folder + name).c_str());
    RemoveDirectoryW(m_folder.c_str());
  }
  bool made() const { return m_fMade; }
  const std::wstring &folder() const { return m_folder; }
  bool Copy(const wchar_t *lpszFile, const wchar_t *lpszAs) {
    m_names.push_back(lpszAs);
    return CopyFileW(testkit::BinFile(lpszFile).c_str(), (m_folder + lpszAs).c_str(), FALSE) != FALSE;
  }
  // The copy of lpszFile, its own imports looked for beside it first.
  HMODULE Load(const wchar_t *lpszFile) {
    m_hLoaded = LoadLibraryExW((m_folder + lpszFile).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return m_hLoaded;
  }

 private:
  std::wstring m_folder;
  bool m_fMade = false;
  std::vector<std::wstring> m_names;
  HMODULE m_hLoaded = nullptr;
};

// Time stamps read their templates through the same checks. A copy of Nameplate32 beside a copy
// of Chronale, whose format-strings library is string_fixture.dll: its string table is damaged,
// so every template is checked as it is fetched, and a damaged one gives a report and no stamp,
// never the text around it. (Loaded into this process; nothing else here has bound Chronale.)
TEST(FormatSystemTime, DamagedTemplatesGiveNoStamp) {
  CopiesFolder copies;
  ASSERT_TRUE(copies.made()) << GetLastError();
  ASSERT_TRUE(copies.Copy(L"Nameplate32.dll", L"Nameplate32.dll")) << GetLastError();
  ASSERT_TRUE(copies.Copy(L"Chronale.dll", L"Chronale.dll")) << GetLastError();
  const std::wstring library = testkit::Widen(FORMATSTRINGS_FILE_NAME);
  ASSERT_TRUE(copies.Copy(L"string_fixture.dll", library.c_str())) << GetLastError();
  HMODULE hCopy = copies.Load(L"Nameplate32.dll");
  ASSERT_NE(nullptr, hCopy) << GetLastError();
  wchar_t wszChronale[MAX_PATH] = {};
  GetModuleFileNameW(GetModuleHandleW(L"Chronale.dll"), wszChronale, MAX_PATH);
  ASSERT_EQ(copies.folder() + L"Chronale.dll", wszChronale) << "the copy binds the copy of Chronale";
  auto format = (FormatSystemTimeFn)(void *)GetProcAddress(hCopy, "_NMPL_FormatSystemTime@8");
  ASSERT_NE(nullptr, format);

  SYSTEMTIME time = {2015, 10, 3, 14, 9, 5, 3, 7};
  LPWSTR lpszGood = format(1, &time);
  ASSERT_NE(nullptr, lpszGood) << "error " << GetLastError();
  EXPECT_EQ(std::wstring(L"GOOD"), lpszGood);
  for (UINT id : {16u, 33u, 51u}) {
    testkit::CapturedStdErr stderrPipe;
    SetLastError(0xdeadbeef);
    LPWSTR lpszStamp = format(id, &time);
    DWORD dwLastError = GetLastError();
    std::string report = stderrPipe.Take();
    EXPECT_EQ(nullptr, lpszStamp) << id << ": " << (lpszStamp ? testkit::Narrow(lpszStamp) : "");
    EXPECT_EQ((DWORD)ERROR_INVALID_DATA, dwLastError) << id;
    EXPECT_EQ(0u, report.find(ReportText(true, id))) << report;
  }
}

// The UTC flag renders the clock's reading itself; otherwise the same moment in local time
// (the test runs nine hours east of UTC).
TEST(FormatCurrentTime, RendersTheClockInUtcOrLocalTime) {
  auto format = Export<FormatCurrentTimeFn>("_NMPL_FormatCurrentTime@8");
  for (BOOL bUTC : {TRUE, FALSE}) {
    SYSTEMTIME before, after;
    bUTC ? GetSystemTime(&before) : GetLocalTime(&before);
    LPWSTR lpszStamp = format(43, bUTC);
    bUTC ? GetSystemTime(&after) : GetLocalTime(&after);
    ASSERT_NE(nullptr, lpszStamp);
    long long shown = stamps::ParseTestTime(lpszStamp);
    ASSERT_NE(-1, shown) << testkit::Narrow(lpszStamp);
    EXPECT_LE(stamps::ToUnits(before), shown) << testkit::Narrow(lpszStamp) << " UTC " << bUTC;
    EXPECT_GE(stamps::ToUnits(after), shown) << testkit::Narrow(lpszStamp) << " UTC " << bUTC;
  }
}

}  // namespace
