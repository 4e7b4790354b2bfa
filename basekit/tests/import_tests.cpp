// A MinGW importer linked with the build's import library: its import table binds exactly the
// export table's names, and the bound routines run. Compiled once per build (BASEKIT_OLDER_BUILD
// selects the older one's header and names).
#ifdef BASEKIT_OLDER_BUILD
#include "basekit.h"
#else
#include "basekit32.h"
#endif
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

#ifdef BASEKIT_OLDER_BUILD
// Picks this module's entries out of the executable's import table, so imports from other DLLs
// don't reach the comparison.
const char kDll[] = "Basekit.dll";
// Every routine once; GetOsVersionInfo binds under its first export name.
const void* const kEveryRoutine[] = {
    (const void*)&GetOsVersionInfo,         (const void*)&AllocDfltHeapBufSEH_P6C,
    (const void*)&CopyStringToNewBufA_P6C,  (const void*)&CopyStringToNewBufW_P6C,
    (const void*)&DllLoadAsDataA_ZR,        (const void*)&DllLoadAsDataW_ZR,
    (const void*)&FreeDfltHeapBuf_P6C,      (const void*)&GetCWDA_P6C,
    (const void*)&GetCWDW_P6C,              (const void*)&GetDLLModuleNameA_ZR,
    (const void*)&GetDLLModuleNameW_ZR,     (const void*)&IsBufFromHeap_ZR,
    (const void*)&LeakTest_ZR,              (const void*)&ReAllocDfltHeapBufSEH_P6C,
};
// The older build's names carry no decoration. Their order here is free because the test sorts
// both sides before comparing.
const std::vector<std::string> kBoundNames = {
    "AllocDfltHeapBufSEH_P6C", "CopyStringToNewBufA_P6C", "CopyStringToNewBufW_P6C",
    "DllLoadAsDataA_ZR",       "DllLoadAsDataW_ZR",       "FreeDfltHeapBuf_P6C",
    "GetCWDA_P6C",             "GetCWDW_P6C",             "GetDLLModuleNameA_ZR",
    "GetDLLModuleNameW_ZR",    "GetOsVersionInfo",        "IsBufFromHeap_ZR",
    "LeakTest_ZR",             "ReAllocDfltHeapBufSEH_P6C",
};
#else
// This build also has the routines that take a heap handle and the program-name routines, so both
// lists below are longer than the older ones.
const char kDll[] = "Basekit32.dll";
// Taking an address is a reference the linker has to resolve, so a routine gets its import entry
// even if no test calls it. A routine left out here but listed in kBoundNames would make the
// comparison fail.
const void* const kEveryRoutine[] = {
    (const void*)&GetOsVersionInfo,          (const void*)&AllocAnyHeapBufSEH_P6C,
    (const void*)&AllocDfltHeapBufSEH_P6C,   (const void*)&CopyStringToNewBufA_P6C,
    (const void*)&CopyStringToNewBufW_P6C,   (const void*)&DllLoadAsDataA_ZR,
    (const void*)&DllLoadAsDataW_ZR,         (const void*)&FreeAnyHeapBuf_P6C,
    (const void*)&FreeDfltHeapBuf_P6C,       (const void*)&GetCWDA_P6C,
    (const void*)&GetCWDW_P6C,               (const void*)&GetDLLModuleNameA_ZR,
    (const void*)&GetDLLModuleNameW_ZR,      (const void*)&GetProgramDirA_P6C,
    (const void*)&GetProgramDirW_P6C,        (const void*)&GetProgramFQFNA_P6C,
    (const void*)&GetProgramFQFNW_P6C,       (const void*)&GetProgramUQFNA_P6C,
    (const void*)&GetProgramUQFNW_P6C,       (const void*)&IsBufFromHeap_ZR,
    (const void*)&LeakTest_ZR,               (const void*)&ReAllocAnyHeapBufSEH_P6C,
    (const void*)&ReAllocDfltHeapBufSEH_P6C,
};
// Stdcall decoration: a leading underscore, then @ and the bytes of arguments.
// _AllocAnyHeapBufSEH_P6C@8 takes two 4-byte arguments, _GetProgramFQFNA_P6C@0 none.
// GetOsVersionInfo is bound undecorated. A changed parameter list changes the name and breaks the
// match.
const std::vector<std::string> kBoundNames = {
    "GetOsVersionInfo",           "_AllocAnyHeapBufSEH_P6C@8", "_AllocDfltHeapBufSEH_P6C@4",
    "_CopyStringToNewBufA_P6C@4", "_CopyStringToNewBufW_P6C@4", "_DllLoadAsDataA_ZR@4",
    "_DllLoadAsDataW_ZR@4",       "_FreeAnyHeapBuf_P6C@8",     "_FreeDfltHeapBuf_P6C@4",
    "_GetCWDA_P6C@4",             "_GetCWDW_P6C@4",            "_GetDLLModuleNameA_ZR@4",
    "_GetDLLModuleNameW_ZR@4",    "_GetProgramDirA_P6C@4",     "_GetProgramDirW_P6C@4",
    "_GetProgramFQFNA_P6C@0",     "_GetProgramFQFNW_P6C@0",    "_GetProgramUQFNA_P6C@0",
    "_GetProgramUQFNW_P6C@0",     "_IsBufFromHeap_ZR@8",       "_LeakTest_ZR@8",
    "_ReAllocAnyHeapBufSEH_P6C@12", "_ReAllocDfltHeapBufSEH_P6C@8",
};
#endif

// A null module handle stands for the running executable, which is the importer under test.
std::wstring OwnFile() {
  wchar_t wszPath[MAX_PATH];
  GetModuleFileNameW(nullptr, wszPath, MAX_PATH);
  return wszPath;
}

TEST(Importer, ImportTableBindsExactlyTheExportNames) {
  // Reading the table at run time also keeps its references in use.
  for (const void* pfn : kEveryRoutine) ASSERT_NE(nullptr, pfn);
  std::vector<std::string> names;
  for (const testkit::Import& import : testkit::ImportsFrom(OwnFile(), kDll)) {
    // An import by ordinal would tie the importer to the export order, so each one must be by
    // name.
    EXPECT_EQ(0u, import.ordinal) << import.name << " bound by ordinal";
    names.push_back(import.name);
  }
  // Whole sorted lists are compared, so a missing, extra or duplicated name fails the test.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = kBoundNames;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, names);
}

TEST(Importer, BoundRoutinesRun) {
  char szOwn[MAX_PATH];
  GetModuleFileNameA(nullptr, szOwn, MAX_PATH);
  // Null asks for the program's own name, which the platform call above gives independently.
  char* lpszName = GetDLLModuleNameA_ZR(nullptr);
  ASSERT_NE(nullptr, lpszName);
  EXPECT_STREQ(szOwn, lpszName);
  // The returned name is the caller's to release, and 0 means the release succeeded.
  EXPECT_EQ(0u, FreeDfltHeapBuf_P6C(lpszName));
  // Left uninitialised on purpose: the size has to come from the routine. 284 is five DWORDs (20),
  // 128 wide characters (256), three WORDs (6) and two BYTEs (2).
  OSVERSIONINFOEXW record;
  EXPECT_TRUE(GetOsVersionInfo(&record));
  EXPECT_EQ(284u, record.dwOSVersionInfoSize);
}

}  // namespace
