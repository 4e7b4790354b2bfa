// Chronale.dll as a file: its export and import tables, and how each export treats the stack.
#include "chronale_api.h"

#include <oleauto.h>

#include <algorithm>
#include <vector>

using chronale_test::Chronale;
using testkit::Export;
using testkit::Import;

namespace {

// Checks the built Chronale.dll at the binary level, where a changed export or calling convention
// would break programs already linked to it. Two tests read the file's export and import tables;
// the other two fetch exports by name from the loaded library and call them with raw 32-bit words,
// comparing the bytes each callee removes from the stack. The export list is compared whole and in
// order, so an added, renamed or renumbered export fails.
TEST(ChronaleBinary, ExportsPlainNamesAtFixedOrdinals) {
  std::vector<Export> expected = {
      {2, "SpellWeekDayA_ZR"},          {3, "SpellWeekDayW_ZR"},
      {4, "IsLeapYear_ZR"},             {5, "IsValidGregorianYear_ZR"},
      {6, "ReformatSysDateA_P6C"},      {7, "ReformatSysDateW_P6C"},
      {8, "GetDateInfoA_P6C"},          {9, "GetDateInfoW_P6C"},
      {10, "LoadFormatStringLibrary_P6C"}, {11, "ChronaleErrorReported_P6C"},
      {12, "FormatTimeNowAP6C"},        {13, "FormatTimeNowWP6C"},
      {14, "FormatTimeNowP6C_VB"},
  };
  EXPECT_EQ(expected, testkit::ReadExports(testkit::BinFile(L"Chronale.dll")));
}

TEST(ChronaleBinary, ImportsTwinery1ByOrdinalAndBasekitByName) {
  std::wstring file = testkit::BinFile(L"Chronale.dll");
  std::vector<Import> twinery = testkit::ImportsFrom(file, "Twinery1.dll");
  std::vector<uint32_t> ordinals;
  for (const Import& i : twinery) {
    EXPECT_TRUE(i.name.empty()) << "bound by name: " << i.name;
    ordinals.push_back(i.ordinal);
  }
  // The order of entries in the import table does not matter here, so the ordinals are sorted
  // first. The whole-list comparison still catches an extra, absent or repeated import.
  std::sort(ordinals.begin(), ordinals.end());
  EXPECT_EQ((std::vector<uint32_t>{25, 28, 32, 33, 75}), ordinals);

  std::vector<Import> basekit = testkit::ImportsFrom(file, "Basekit.dll");
  // Stops the test here unless there is exactly one entry, since the next lines index basekit[0].
  ASSERT_EQ(1u, basekit.size());
  EXPECT_EQ("GetDLLModuleNameA_ZR", basekit[0].name);
  EXPECT_EQ(0u, basekit[0].ordinal);

  // Nothing of the GCC or C++ run time: only platform DLLs and the system's own.
  for (const Import& i : testkit::ReadImports(file)) {
    EXPECT_EQ(std::string::npos, i.dll.find("libgcc")) << i.dll;
    EXPECT_EQ(std::string::npos, i.dll.find("libstdc++")) << i.dll;
    EXPECT_EQ(std::string::npos, i.dll.find("libwinpthread")) << i.dll;
  }
}

// The record comes back the platform's way for a caller-cleans routine: the hidden result
// pointer is the first stack word, the caller removes it, the callee returns it in eax.
TEST(ChronaleBinary, DateInfoRecordReturnedThroughCallersHiddenPointer) {
  SYSTEMTIME date = chronale_test::Wednesday14October2015();
  struct Case {
    const char* lpszExport;
    bool fWide;
  } cases[] = {{"GetDateInfoA_P6C", false}, {"GetDateInfoW_P6C", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lpszExport);
    const void* pfn = (const void*)GetProcAddress(Chronale().hModule, c.lpszExport);
    ASSERT_NE(nullptr, pfn);
    // One wide record serves both forms: the narrow export's name pointers land in the same fields
    // and are cast back to char before comparison.
    DateInfoW record;
    // The fill makes an unwritten field visible: lpSysTime would hold 0xCCCCCCCC rather than the
    // address of date.
    memset(&record, 0xCC, sizeof record);
    testkit::CallResult result =
        testkit::CallMeasuringStack(pfn, {testkit::Word(&record), testkit::Word(&date)});
    // Two words are passed, the hidden pointer and the date. A callee that removed the hidden
    // pointer itself would give 4 here instead of 0.
    EXPECT_EQ(0, result.bytesRemoved);
    EXPECT_EQ(testkit::Word(&record), result.eax);
    EXPECT_EQ(&date, record.lpSysTime);
    ASSERT_NE(nullptr, record.lpszDayName);
    if (c.fWide) {
      EXPECT_STREQ(L"Wednesday", record.lpszDayName);
      EXPECT_STREQ(L"Oct", record.lpszAbbrMonthName);
    } else {
      EXPECT_STREQ("Wednesday", (const char*)record.lpszDayName);
      EXPECT_STREQ("Oct", (const char*)record.lpszAbbrMonthName);
    }
    // The four names are separate heap blocks that the caller frees; lpSysTime is not freed, as it
    // points at the local date.
    chronale_test::Free(record.lpszAbbrMonthName);
    chronale_test::Free(record.lpszMonthName);
    chronale_test::Free(record.lpszAbbrDayName);
    chronale_test::Free(record.lpszDayName);
  }
}

TEST(ChronaleBinary, EachExportCleansTheStackByItsConvention) {
  static const char szTemplateA[] = "^YYYY";
  static const wchar_t szTemplateW[] = L"^YYYY";
  SYSTEMTIME date = chronale_test::Wednesday14October2015();
  enum Result { Value, Heap, Bstr };
  // A callee-cleans export removes 4 bytes for each argument word, so one word gives 4 and two
  // give 8; a caller-cleans export gives 0. ChronaleErrorReported_P6C takes no arguments, so its 0
  // would be the same under either convention. The result kind tells the loop how to release what
  // eax holds.
  struct Case {
    const char* lpszExport;
    std::vector<uint32_t> args;
    int32_t bytesRemoved;
    Result result;
  } cases[] = {
      {"IsLeapYear_ZR", {2016}, 4, Value},
      {"IsValidGregorianYear_ZR", {2016}, 4, Value},
      {"FormatTimeNowP6C_VB", {testkit::Word(szTemplateA), 1}, 8, Bstr},
      {"ReformatSysDateA_P6C", {testkit::Word(&date), testkit::Word(szTemplateA)}, 0, Heap},
      {"ReformatSysDateW_P6C", {testkit::Word(&date), testkit::Word(szTemplateW)}, 0, Heap},
      {"FormatTimeNowAP6C", {testkit::Word(szTemplateA), 1}, 0, Heap},
      {"FormatTimeNowWP6C", {testkit::Word(szTemplateW), 1}, 0, Heap},
      {"SpellWeekDayA_ZR", {0, 0}, 0, Heap},
      {"SpellWeekDayW_ZR", {0, 0}, 0, Heap},
      {"ChronaleErrorReported_P6C", {}, 0, Value},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lpszExport);
    const void* pfn = (const void*)GetProcAddress(Chronale().hModule, c.lpszExport);
    ASSERT_NE(nullptr, pfn);
    testkit::CallResult result = {};
    // Each argument count has its own braced call. The default branch passes exactly two words, so
    // a row with three would need a new case.
    switch (c.args.size()) {
      case 0: result = testkit::CallMeasuringStack(pfn, {}); break;
      case 1: result = testkit::CallMeasuringStack(pfn, {c.args[0]}); break;
      default: result = testkit::CallMeasuringStack(pfn, {c.args[0], c.args[1]}); break;
    }
    EXPECT_EQ(c.bytesRemoved, result.bytesRemoved);
    // Heap results go back to the process heap, while a BSTR has its own allocator and must go to
    // SysFreeString. Value results own nothing.
    if (c.result == Heap) chronale_test::Free((void*)(uintptr_t)result.eax);
    if (c.result == Bstr) SysFreeString((BSTR)(uintptr_t)result.eax);
  }
}

}  // namespace
