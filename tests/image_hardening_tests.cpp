// How every shipped image is built, read from the files themselves: randomised base, no-execute
// data, no section both writable and executable, no shared writable section, frame-based
// exception handlers allowed, the stack protector in use, and the DLLs each image imports; with
// a linker that can mark it, CET shadow-stack compatibility.
//
// The protector's checks read the unstripped build of each file (build/bin), whose symbol table
// names the guard, the failure routine and the guard's seeding routine (common/runtime/
// stackguard), and hold the shipped file (build/ship) to the same code: its executable
// sections must be byte for byte those of the unstripped file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

struct ImageCase {
  const wchar_t* file;
  // The DLLs of its import table, sorted, upper case. The names bound from the system's own
  // DLLs are held by each deliverable's tests (ImportsFrom / ImportedNames); this table holds
  // that no other DLL comes in, the protector's run time included.
  std::vector<std::string> dlls;
  // Whether the image must hold frames the protector covers. Every image with code does
  // except Bytefence: none of its routines has a local array or a local whose address is
  // taken, which is what -fstack-protector-strong covers. An image whose row says false is
  // held to the full check as soon as it does hold one.
  bool protectedFrames;
  bool code;  // false for the resource-only library, which has no entry point and runs nothing
  // The linked file before stripping, relative to the binary folder, where it is not the file
  // of that name there: the installed tdh stand-in, whose namesake there is its test build.
  const wchar_t* linked = nullptr;
};

const ImageCase kImages[] = {
    {L"Nameplate32.dll", {"CHRONALE.DLL", "KERNEL32.DLL", "MSVCRT.DLL", "RECLAIMER32.DLL", "TWINERY1.DLL", "USER32.DLL"}, true, true},
    {L"Reclaimer32.dll", {"ADVAPI32.DLL", "BASEKIT32.DLL", "KERNEL32.DLL", "MSVCRT.DLL"}, true, true},
    {L"Basekit32.dll", {"KERNEL32.DLL", "MSVCRT.DLL", "SHLWAPI.DLL"}, true, true},
    {L"Basekit.dll", {"KERNEL32.DLL", "MSVCRT.DLL", "SHLWAPI.DLL"}, true, true},
    {L"Chronale.dll", {"BASEKIT.DLL", "KERNEL32.DLL", "MSVCRT.DLL", "OLEAUT32.DLL", "SHLWAPI.DLL", "TWINERY1.DLL"}, true, true},
    {L"Bytefence.dll", {"KERNEL32.DLL", "MSVCRT.DLL"}, false, true},
    {L"Twinery1.dll", {"KERNEL32.DLL", "MSVCRT.DLL", "OLEAUT32.DLL"}, true, true},
    {L"ReformatSysDate_P6C_FormatStrings.dll", {}, false, false},
    {L"tdh.dll", {"ADVAPI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL", "OLE32.DLL"}, true, true,
     L"..\\platform\\tdh\\installed\\tdh.dll"},
    {L"Convbench.exe", {"KERNEL32.DLL", "MSVCRT.DLL", "NAMEPLATE32.DLL"}, true, true},
    {L"Provenum.exe", {"KERNEL32.DLL", "MSVCRT.DLL", "NAMEPLATE32.DLL", "OLE32.DLL", "TDH.DLL"}, true, true},
};

std::wstring ShippedFile(const std::wstring& name) { return testkit::BinDir() + L"\\..\\ship\\" + name; }

std::string Upper(std::string text) {
  for (char& ch : text) ch = (char)toupper((unsigned char)ch);
  return text;
}

std::vector<std::string> ImportedDlls(const std::wstring& file) {
  std::vector<std::string> dlls;
  for (const testkit::Import& import : testkit::ReadImports(file)) {
    std::string dll = Upper(import.dll);
    if (std::find(dlls.begin(), dlls.end(), dll) == dlls.end()) dlls.push_back(dll);
  }
  std::sort(dlls.begin(), dlls.end());
  return dlls;
}

bool Executable(const testkit::ImageSection& s) {
  return (s.characteristics & (IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_CNT_CODE)) != 0;
}

// A section's bytes without the file's alignment padding, which a tool that rewrites the
// file may fill differently.
std::string Contents(const testkit::ImageSection& s) {
  return s.bytes.substr(0, std::min<size_t>(s.virtualSize, s.bytes.size()));
}

// What the protector left in an image's code.
struct ProtectorUse {
  bool runtime = false;       // the guard, the failure routine and the seeding routine are there
  unsigned failCalls = 0;     // direct calls of the failure routine from executable sections
  unsigned guardReads = 0;    // addresses of the guard in executable sections (directly, or
                              // through a rebased pointer cell that holds it)
  bool seeded = false;        // the seeding routine stands in the C initialiser table
};

ProtectorUse FindProtector(const testkit::ImageLayout& image) {
  ProtectorUse use;
  uint32_t guard, fail, seed, first, last;
  if (!image.Symbol("___stack_chk_guard", &guard) || !image.Symbol("___stack_chk_fail", &fail) ||
      !image.Symbol("_StackGuardSeed", &seed))
    return use;
  use.runtime = true;

  // Rebased words that hold the guard's address: in code (a direct read) or in a data cell
  // that code then reads (the form a compiler uses for a symbol it may import).
  std::vector<uint32_t> cells;
  for (uint32_t at : image.relocatedWords) {
    uint32_t value;
    const testkit::ImageSection* s = image.SectionAt(at);
    if (s == nullptr || !image.WordAt(at, &value) || value - image.imageBase != guard) continue;
    if (Executable(*s))
      ++use.guardReads;
    else
      cells.push_back(at);
  }
  for (uint32_t at : image.relocatedWords) {
    uint32_t value;
    const testkit::ImageSection* s = image.SectionAt(at);
    if (s == nullptr || !Executable(*s) || !image.WordAt(at, &value)) continue;
    if (std::find(cells.begin(), cells.end(), value - image.imageBase) != cells.end()) ++use.guardReads;
  }

  // call rel32 (E8) whose target is the failure routine.
  for (const testkit::ImageSection& s : image.sections) {
    if (!Executable(s)) continue;
    for (size_t i = 0; i + 5 <= s.bytes.size(); ++i) {
      if ((unsigned char)s.bytes[i] != 0xE8) continue;
      int32_t rel;
      std::memcpy(&rel, s.bytes.data() + i + 1, 4);
      if (s.rva + (uint32_t)i + 5 + (uint32_t)rel == fail) ++use.failCalls;
    }
  }

  if (image.Symbol("___xi_a", &first) && image.Symbol("___xi_z", &last)) {
    for (uint32_t at : image.relocatedWords) {
      uint32_t value;
      if (at > first && at < last && image.WordAt(at, &value) && value - image.imageBase == seed)
        use.seeded = true;
    }
  }
  return use;
}

void PrintTo(const ImageCase& c, std::ostream* os) { *os << testkit::Narrow(c.file); }

class ShippedImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ShippedImage, IsBuiltHardened) {
  const ImageCase& c = GetParam();
  const std::wstring shipped = ShippedFile(c.file);
  testkit::ImageLayout image = testkit::ReadImageLayout(shipped);

  EXPECT_NE(0, image.dllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE);
  EXPECT_NE(0, image.dllCharacteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT);
  EXPECT_EQ(0, image.dllCharacteristics & IMAGE_DLLCHARACTERISTICS_NO_SEH);
  EXPECT_EQ(0, image.fileCharacteristics & IMAGE_FILE_RELOCS_STRIPPED);
#if SYSTEM_LINKER_CETCOMPAT
  // The linker can mark it (lld): every image is marked.
  EXPECT_NE(0u, image.extendedDllCharacteristics & 1) << "not marked CET shadow-stack compatible";
#endif
  for (const testkit::ImageSection& s : image.sections) {
    SCOPED_TRACE(s.name);
    bool writable = (s.characteristics & IMAGE_SCN_MEM_WRITE) != 0;
    EXPECT_FALSE(writable && (s.characteristics & IMAGE_SCN_MEM_EXECUTE));
    EXPECT_FALSE(writable && (s.characteristics & IMAGE_SCN_MEM_SHARED));
  }
  EXPECT_EQ(c.dlls, ImportedDlls(shipped));

  const std::wstring linked = testkit::BinFile(c.linked ? c.linked : c.file);
  testkit::ImageLayout built = testkit::ReadImageLayout(linked);
  ASSERT_FALSE(built.symbols.empty()) << "the unstripped file has no symbol table";
  ProtectorUse use = FindProtector(built);
  if (!c.code) {
    // Nothing of it runs: no entry point, nothing imported, nothing of the protector.
    EXPECT_EQ(0u, image.entryPoint);
    EXPECT_FALSE(use.runtime);
    return;
  }
  EXPECT_FALSE(image.relocatedWords.empty()) << "a randomised base needs the base relocations";

  // The shipped file runs the code checked here (stripping drops the debug sections only).
  for (const testkit::ImageSection& s : image.sections) {
    if (!Executable(s)) continue;
    SCOPED_TRACE(s.name);
    const testkit::ImageSection* same = built.SectionAt(s.rva);
    ASSERT_NE(nullptr, same);
    EXPECT_EQ(s.name, same->name);
    EXPECT_TRUE(Contents(s) == Contents(*same)) << "shipped code differs";
  }

  if (!c.protectedFrames && !use.runtime) return;
  EXPECT_TRUE(use.runtime) << "no guard, failure routine or seeding routine";
  EXPECT_GE(use.failCalls, 1u);
  // Every check that can call the failure routine compares with the guard.
  EXPECT_GE(use.guardReads, use.failCalls);
  EXPECT_TRUE(use.seeded) << "the guard keeps the value of the file";
  if (image.fileCharacteristics & IMAGE_FILE_DLL) {
    // Loaded, the library's guard is no longer what the file holds.
    uint32_t guard, stored;
    ASSERT_TRUE(built.Symbol("___stack_chk_guard", &guard) && built.WordAt(guard, &stored));
    HMODULE hModule = LoadLibraryW(linked.c_str());
    ASSERT_NE(nullptr, hModule) << GetLastError();
    UINT_PTR loaded = *(const UINT_PTR*)((const char*)hModule + guard);
    EXPECT_NE(stored, loaded);
    EXPECT_EQ(0u, loaded & 0xFF) << std::hex << loaded;
  }
  printf("%ls: %u calls of the failure routine, %u reads of the guard\n", c.file, use.failCalls,
         use.guardReads);
}

std::string CaseName(const ::testing::TestParamInfo<ImageCase>& info) {
  std::string name = testkit::Narrow(info.param.file);
  for (char& ch : name)
    if (!isalnum((unsigned char)ch)) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Every, ShippedImage, ::testing::ValuesIn(kImages), CaseName);

}  // namespace
