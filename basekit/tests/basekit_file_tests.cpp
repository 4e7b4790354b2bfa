// The two built files: export tables, version blocks and what they import.
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The lists are compared as whole vectors, so an extra, missing, renumbered or reordered export
// fails. The number after @ is the bytes of stack arguments: _LeakTest_ZR@8 takes two 32-bit
// words. BuildTest::Fn forms the same names from a plain name and an argument count.
TEST(BasekitFiles, ExportTablesHoldExactlyTheirNamesAndOrdinals) {
  std::vector<testkit::Export> newer = {
      {1, "GetOsVersionInfo"},
      {2, "_AllocAnyHeapBufSEH_P6C@8"},
      {3, "_AllocDfltHeapBufSEH_P6C@4"},
      {4, "_CopyStringToNewBufA_P6C@4"},
      {5, "_CopyStringToNewBufW_P6C@4"},
      {6, "_DllLoadAsDataA_ZR@4"},
      {7, "_DllLoadAsDataW_ZR@4"},
      {8, "_FreeAnyHeapBuf_P6C@8"},
      {9, "_FreeDfltHeapBuf_P6C@4"},
      {10, "_GetCWDA_P6C@4"},
      {11, "_GetCWDW_P6C@4"},
      {12, "_GetDLLModuleNameA_ZR@4"},
      {13, "_GetDLLModuleNameW_ZR@4"},
      {14, "_GetOsVersionInfo@4"},
      {15, "_GetProgramDirA_P6C@4"},
      {16, "_GetProgramDirW_P6C@4"},
      {17, "_GetProgramFQFNA_P6C@0"},
      {18, "_GetProgramFQFNW_P6C@0"},
      {19, "_GetProgramUQFNA_P6C@0"},
      {20, "_GetProgramUQFNW_P6C@0"},
      {21, "_IsBufFromHeap_ZR@8"},
      {22, "_LeakTest_ZR@8"},
      {23, "_ReAllocAnyHeapBufSEH_P6C@12"},
      {24, "_ReAllocDfltHeapBufSEH_P6C@8"},
  };
  // Plain names, as this build's routines leave the stack to the caller. The OS-version routine
  // keeps its decorated name beside the plain one in both builds.
  std::vector<testkit::Export> older = {
      {1, "GetOsVersionInfo"},
      {2, "AllocDfltHeapBufSEH_P6C"},
      {3, "CopyStringToNewBufA_P6C"},
      {4, "CopyStringToNewBufW_P6C"},
      {5, "DllLoadAsDataA_ZR"},
      {6, "DllLoadAsDataW_ZR"},
      {7, "FreeDfltHeapBuf_P6C"},
      {8, "GetCWDA_P6C"},
      {9, "GetCWDW_P6C"},
      {10, "GetDLLModuleNameA_ZR"},
      {11, "GetDLLModuleNameW_ZR"},
      {12, "_GetOsVersionInfo@4"},
      {13, "IsBufFromHeap_ZR"},
      {14, "LeakTest_ZR"},
      {15, "ReAllocDfltHeapBufSEH_P6C"},
  };
  EXPECT_EQ(newer, testkit::ReadExports(testkit::BinFile(L"Basekit32.dll")));
  EXPECT_EQ(older, testkit::ReadExports(testkit::BinFile(L"Basekit.dll")));
}

// Platform DLLs only; ntdll's RtlGetVersion is looked up at run time, never imported.
TEST(BasekitFiles, ImportOnlyPlatformDlls) {
  // The same expected list serves both builds.
  for (const wchar_t* lpwszFile : {L"Basekit32.dll", L"Basekit.dll"}) {
    std::vector<std::string> dlls;
    for (const testkit::Import& import : testkit::ReadImports(testkit::BinFile(lpwszFile))) {
      std::string dll = import.dll;
      // Case is folded because import tables may spell a DLL name either way; the unsigned char
      // cast keeps toupper defined for negative chars.
      for (char& ch : dll) ch = (char)toupper((unsigned char)ch);
      // Drops only adjacent repeats, so a DLL whose imports come in two separated runs is listed
      // twice and fails the comparison.
      if (dlls.empty() || dlls.back() != dll) dlls.push_back(dll);
      EXPECT_NE("RtlGetVersion", import.name);
    }
    // Sorting makes the order of the import table irrelevant.
    std::sort(dlls.begin(), dlls.end());
    EXPECT_EQ((std::vector<std::string>{"KERNEL32.DLL", "MSVCRT.DLL", "SHLWAPI.DLL"}), dlls)
        << testkit::Narrow(lpwszFile);
  }
}

}  // namespace
