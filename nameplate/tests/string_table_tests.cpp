// Every string table of the system, read from the built files: each stored string ends in
// its NUL, counted in its length, in language 1033; and the texts are exactly the system's.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

// Walks the raw RT_STRING blocks of built files, so that the language and the stored NUL of a
// string can be checked. ReadStringTable maps a file as data; the system then calls OnBlock for a
// block, and OnBlock has OnLanguage called for its languages. One EnumContext, passed along as
// lParam, gathers strings and problems. The tests use it after the file is unmapped, one checking
// how strings are stored, the other comparing their texts with ExpectedTables.
struct StoredString {
  UINT id;
  WORD language;
  std::wstring units;  // every stored code unit, the count's worth
};

struct EnumContext {
  HMODULE hModule;
  std::vector<StoredString> strings;
  std::vector<std::string> problems;
};

// Parses one block in one language. A fault is noted in problems and TRUE is still returned, so
// the enumeration goes on; strings parsed before the fault stay in the list.
BOOL CALLBACK OnLanguage(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage, LONG_PTR lParam) {
  EnumContext *context = (EnumContext *)lParam;
  HRSRC hInfo = FindResourceExW(hModule, lpType, lpName, wLanguage);
  HGLOBAL hData = hInfo ? LoadResource(hModule, hInfo) : nullptr;
  const WORD *lpWords = hData ? (const WORD *)LockResource(hData) : nullptr;
  DWORD cbBlock = hInfo ? SizeofResource(hModule, hInfo) : 0;
  if (lpWords == nullptr) {
    context->problems.push_back("a string block cannot be read");
    return TRUE;
  }
  UINT block = (UINT)(ULONG_PTR)lpName;
  size_t at = 0, cWords = cbBlock / 2;
  // A block is 16 entries in a row, each a length word followed by that many units; at counts
  // words, not bytes.
  for (UINT entry = 0; entry < 16; ++entry) {
    if (at >= cWords) {
      context->problems.push_back("block " + std::to_string(block) + " ends early");
      break;
    }
    WORD count = lpWords[at++];
    // An unused entry is a lone zero word. Skipping it keeps units from being empty, which back()
    // and size() - 1 in the tests rely on.
    if (count == 0) continue;
    // Must come before the copy, which would otherwise read past the block. With 15 words and at =
    // 5, a count of 10 just fits and 11 is reported.
    if (at + count > cWords) {
      context->problems.push_back("block " + std::to_string(block) + " overruns");
      break;
    }
    // Blocks count from 1: entry 5 of block 7 is id (7 - 1) * 16 + 5 = 101.
    context->strings.push_back(
        StoredString{(block - 1) * 16 + entry, wLanguage, std::wstring((const wchar_t *)lpWords + at, count)});
    at += count;
  }
  return TRUE;
}

BOOL CALLBACK OnBlock(HMODULE hModule, LPCWSTR lpType, LPWSTR lpName, LONG_PTR lParam) {
  EnumResourceLanguagesW(hModule, lpType, lpName, OnLanguage, lParam);
  return TRUE;
}

EnumContext ReadStringTable(const std::wstring &file) {
  EnumContext context{LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), {}, {}};
  if (context.hModule == nullptr) {
    context.problems.push_back("cannot be mapped");
    return context;
  }
  // The callbacks run before this returns, so the address of the local context stays good. A file
  // without string resources leaves both lists empty.
  EnumResourceNamesW(context.hModule, (LPCWSTR)RT_STRING, OnBlock, (LONG_PTR)&context);
  FreeLibrary(context.hModule);
  return context;
}

// The texts each file must hold, by id; every id of its table is listed.
const std::map<std::wstring, std::map<UINT, std::wstring>> &ExpectedTables() {
  static const std::map<std::wstring, std::map<UINT, std::wstring>> tables = {
      {L"Nameplate32.dll",
       {{101, L"Application routine FB_LoadString was unable to load the specified string resource.\n"
              L"          Requested ID = %2d"},
        {102, L"\nAborting: Resource string ID %2d not found in specified library.\n\n"}}},
      {L"Convbench.exe",
       {{102, L"\nCalling conventions demo done!\n\n<*>\n"},
        {103, L"    Program Name per ProgramIDFromArgV_CDecl   = %s\n"},
        {104, L"    Program Name per ProgramIDFromArgV_StdCall = %s\n"},
        {105, L"Calling conventions demonstration:\n\n"},
        {106, L"%s started %s\n\n"},
        {107, L"\nTimed Test %2d: Exercising the %s calling convention for %d iterations:\n\n"},
        {108, L"               Start Time = %s\n"},
        {109, L"               Stop Time  = %s\n"},
        {110, L"CDECL"},
        {111, L"STDCALL"}}},
      {L"Provenum.exe",
       {{101, L"%s started %s\n\n"},
        {102, L"\n%s done!\n\n<*>\n"},
        {103, L"Allocation failed (size=%lu).\n"},
        {104, L"TdhEnumerateProviders failed with %lu.\n"},
        {105, L"StringFromCLSID failed with 0x%x\n"},
        {106, L"Provider name: %s\nProvider GUID: %s\nSource: %s\n\n"},
        {107, L"WMI MOF class"},
        {108, L"XML manifest"},
        {109, L"\nThere are %d registered providers; %lu are registered via MOF class and\n"
              L"%lu are registered via a manifest.\n"}}},
  };
  return tables;
}

TEST(StringTables, EveryStoredStringEndsInItsCountedNul) {
  // Every file of the system; the date templates are read in place as the texts are, so
  // their table is held to the rule too. Files without a string table have nothing to check.
  struct { const wchar_t *file; bool hasTable; } files[] = {
      {L"Nameplate32.dll", true},  {L"Convbench.exe", true},  {L"Provenum.exe", true},
      {L"ReformatSysDate_P6C_FormatStrings.dll", true},
      {L"Reclaimer32.dll", false}, {L"Basekit32.dll", false}, {L"Basekit.dll", false},
      {L"Chronale.dll", false},    {L"Bytefence.dll", false}, {L"Twinery1.dll", false},
  };
  for (const auto &f : files) {
    SCOPED_TRACE(testkit::Narrow(f.file));
    EnumContext table = ReadStringTable(testkit::BinFile(f.file));
    // The message is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(table.problems.empty()) << table.problems.front();
    if (f.hasTable) {
      EXPECT_FALSE(table.strings.empty()) << "no string table";
    }
    for (const StoredString &stored : table.strings) {
      EXPECT_EQ(1033, stored.language) << "id " << stored.id;
      EXPECT_EQ(L'\0', stored.units.back()) << "id " << stored.id << " is stored without its NUL";
      // wcslen stops at the first NUL: "CDECL" with its NUL is 6 units and gives 5, while an
      // earlier NUL would give less.
      EXPECT_EQ(stored.units.size() - 1, wcslen(stored.units.c_str())) << "id " << stored.id << " holds a NUL inside";
    }
  }
}

TEST(StringTables, HoldExactlyTheSystemsTexts) {
  for (const auto &file : ExpectedTables()) {
    SCOPED_TRACE(testkit::Narrow(file.first));
    std::map<UINT, std::wstring> found;
    // The range keeps the temporary context alive for the whole loop. The last unit is dropped
    // unseen, as the NUL; an id stored in two languages keeps the one read last.
    for (const StoredString &stored : ReadStringTable(testkit::BinFile(file.first)).strings)
      found[stored.id] = stored.units.substr(0, stored.units.size() - 1);
    EXPECT_EQ(file.second, found);
  }
  // Two counts as the table of texts gives them, NUL included.
  auto nameplate = ExpectedTables().at(L"Nameplate32.dll");
  EXPECT_EQ(113u, nameplate.at(101).size() + 1);
  EXPECT_EQ(68u, nameplate.at(102).size() + 1);
}

}  // namespace
