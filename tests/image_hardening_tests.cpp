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

#include "shipped_files.h"
#include "testkit/testkit.h"

namespace {

// Every shipped image is a row of the record of shipped files (tests/shipped_files.h).
using ImageCase = shipped::Row;

// Images whose code holds no frame the protector covers: none of Bytefence's routines has a
// local array or a local whose address is taken, which is what -fstack-protector-strong
// covers. Such an image is held to the full check as soon as it does hold one.
const char* const kWithoutProtectedFrames[] = {"Bytefence"};

bool ProtectedFrames(const ImageCase& c) {
  for (const char* target : kWithoutProtectedFrames)
    if (c.target == target) return false;
  return c.code;
}

// The DLLs of an image's import table, sorted, upper case: the run time's (KERNEL32, MSVCRT),
// the platform's DLLs its build names and the system's own it links; none for a resource-only
// DLL, which runs nothing. The names bound from the system's own DLLs are held by each
// deliverable's tests (ImportsFrom / ImportedNames); this holds that no other DLL comes in,
// the protector's run time included.
std::vector<std::string> ExpectedDlls(const ImageCase& c, const std::vector<shipped::Row>& rows) {
  std::vector<std::string> dlls;
  if (!c.code) return dlls;
  dlls = {"KERNEL32.DLL", "MSVCRT.DLL"};
  dlls.insert(dlls.end(), c.platform.begin(), c.platform.end());
  for (const std::string& target : c.links) {
    const shipped::Row* linked = shipped::Find(rows, target);
    if (linked == nullptr) {
      ADD_FAILURE() << target << ", which " << c.target << " links, has no row";
      continue;
    }
    // A resource-only DLL binds nothing: linking it names it for the importer's importers.
    if (!linked->code) continue;
    std::string dll = testkit::Narrow(linked->file);
    for (char& ch : dll) ch = (char)toupper((unsigned char)ch);
    dlls.push_back(dll);
  }
  std::sort(dlls.begin(), dlls.end());
  dlls.erase(std::unique(dlls.begin(), dlls.end()), dlls.end());
  return dlls;
}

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



class ShippedImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ShippedImage, IsBuiltHardened) {
  const ImageCase& c = GetParam();
  const std::wstring file = ShippedFile(c.file);
  testkit::ImageLayout image = testkit::ReadImageLayout(file);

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
  EXPECT_EQ(ExpectedDlls(c, shipped::Read()), ImportedDlls(file));

  const std::wstring linked = shipped::BuildPath(c.linked);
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

  if (!ProtectedFrames(c) && !use.runtime) return;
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
  printf("%ls: %u calls of the failure routine, %u reads of the guard\n", c.file.c_str(), use.failCalls,
         use.guardReads);
}

std::string CaseName(const ::testing::TestParamInfo<ImageCase>& info) {
  std::string name = testkit::Narrow(info.param.file);
  for (char& ch : name)
    if (!isalnum((unsigned char)ch)) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Every, ShippedImage, ::testing::ValuesIn(shipped::Read()), CaseName);

// The record and the ship folder name the same files: a file shipped without a row would
// escape every check above, and the install rules too.
TEST(ShippedFiles, EveryShippedImageHasARowAndEveryRowIsShipped) {
  std::vector<std::string> problems;
  std::vector<shipped::Row> rows = shipped::Read(&problems);
  EXPECT_TRUE(problems.empty()) << "lines of the record without every field: " << problems.size()
                                << (problems.empty() ? "" : "; the first: " + problems[0]);
  ASSERT_FALSE(rows.empty()) << "no record: " << testkit::Narrow(shipped::BuildPath(L"shipped-files.txt"));
  std::vector<std::wstring> inRecord;
  for (const shipped::Row& row : rows) {
    inRecord.push_back(row.file);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(ShippedFile(row.file).c_str()))
        << testkit::Narrow(row.file) << " has a row but is not in the ship folder";
  }
  for (const wchar_t* pattern : {L"*.dll", L"*.exe"}) {
    WIN32_FIND_DATAW found;
    HANDLE hFind = FindFirstFileW(ShippedFile(pattern).c_str(), &found);
    if (hFind == INVALID_HANDLE_VALUE) continue;
    do {
      std::wstring name = found.cFileName;
      // (A pattern may match a longer extension through a short name.)
      if (name.size() < 4 || _wcsicmp(name.c_str() + name.size() - 4, pattern + 1) != 0) continue;
      EXPECT_NE(inRecord.end(), std::find(inRecord.begin(), inRecord.end(), name))
          << testkit::Narrow(found.cFileName) << " is shipped without a row";
    } while (FindNextFileW(hFind, &found));
    FindClose(hFind);
  }
}

}  // namespace
