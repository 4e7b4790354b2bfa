// Time stamps from a format-strings library that is damaged, or that someone tries to rewrite
// while it is mapped: no stamp is ever made from a block that cannot be read whole, and nothing
// reads past the file. Each run is a probe program of its own (Nameplate32 keeps the library it
// loads for the life of the process) in a folder with copies of the DLLs and the fixture as the
// library.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formatstrings.h"
#include "nameplate32.h"
#include "string_library.h"
#include "testkit/captured_stderr.h"
#include "testkit/child_process.h"
#include "testkit/testkit.h"

namespace {

using stringlib::Block;
using stringlib::BlockUnits;
using stringlib::Library;

const std::wstring kLibraryFile = testkit::Widen(FORMATSTRINGS_FILE_NAME);
const wchar_t kBanner[] = L"^WWWW, ^MMMM ^D, ^YYYY ^hh:^mm:^ss";
const wchar_t kTestTime[] = L"^YYYY-^MM-^DD ^hh:^mm:^ss.^ttt";
const char kBannerStamp[] = "#stamp 8 Wednesday, October 14, 2015 09:05:03";
const char kTestTimeStamp[] = "#stamp 43 2015-10-14 09:05:03.007";
const char kNoBannerStamp[] = "#stamp 8 (null) 13";  // ERROR_INVALID_DATA

constexpr WORD kEnglish = 0x409, kGerman = 0x407;

Block Whole(WORD wBlock, WORD wLanguage = kEnglish) {
  return wBlock == 1 ? Block{1, wLanguage, BlockUnits(0, {{8, kBanner}})}
                     : Block{wBlock, wLanguage, BlockUnits(32, {{43, kTestTime}})};
}

// Block 1 whose first count claims 0x7FFF units; twenty units stored.
Block Overrunning(WORD wLanguage, DWORD cbStated = 0) {
  std::vector<WORD> units(20, L'x');
  units[0] = 0x7FFF;
  return Block{1, wLanguage, units, cbStated};
}

// A folder in the temporary folder with copies of Nameplate32, what it binds and the probe;
// removed with its files at the end.
class ProbeFolder {
 public:
  explicit ProbeFolder(const std::wstring& name) {
    wchar_t wszTemp[MAX_PATH];
    GetTempPathW(MAX_PATH, wszTemp);
    m_path = std::wstring(wszTemp) + L"stamps" + std::to_wstring(GetCurrentProcessId()) + L"_" + name + L"\\";
    m_fReady = CreateDirectoryW(m_path.c_str(), nullptr) != FALSE;
    for (const wchar_t* lpszFile : {L"Nameplate32.dll", L"Chronale.dll", L"Basekit.dll", L"Basekit32.dll",
                                    L"Reclaimer32.dll", L"Twinery1.dll", L"nameplate_stamp_probe.exe"}) {
      m_files.push_back(lpszFile);
      m_fReady = m_fReady && CopyFileW(testkit::BinFile(lpszFile).c_str(), (m_path + lpszFile).c_str(), FALSE);
    }
  }
  ~ProbeFolder() {
    for (const std::wstring& file : m_files) DeleteFileW((m_path + file).c_str());
    RemoveDirectoryW(m_path.c_str());
  }
  bool ready() const { return m_fReady; }
  std::wstring Path(const std::wstring& file) const { return m_path + file; }
  bool Write(const std::wstring& file, const Library& library) {
    m_files.push_back(file);
    return stringlib::Write(m_path + file, library);
  }
  testkit::ChildRun Probe(const std::wstring& steps) const {
    return testkit::RunChild(L"\"" + m_path + L"nameplate_stamp_probe.exe\" " + steps);
  }

 private:
  std::wstring m_path;
  bool m_fReady = false;
  std::vector<std::wstring> m_files;
};

// The probe's lines, carriage returns dropped.
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::string line;
  for (char ch : output) {
    if (ch == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (ch != '\r') {
      line += ch;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

const Library kWhole = {{Whole(1), Whole(3)}};

TEST(DamagedFormatStrings, GiveNoStampFromADamagedBlockAndTheRightTextFromAWholeOne) {
  struct {
    const char* what;
    Library library;
    std::vector<std::string> expected;
  } cases[] = {
      {"a whole library", kWhole, {kBannerStamp, kTestTimeStamp}},
      // The data entry states 1 MiB; the file ends 40 bytes into the block.
      {"a block whose stated size runs past the file", {{Whole(3), Overrunning(kEnglish, 0x100000)}},
       {kNoBannerStamp, kTestTimeStamp}},
      // The platform cannot read the first name, so the table cannot be walked to its end.
      {"an unreadable name before a damaged block", {{Whole(3), Overrunning(kEnglish)}, true},
       {kNoBannerStamp, kTestTimeStamp}},
      {"an unreadable name before whole blocks", {{Whole(1), Whole(3)}, true}, {kBannerStamp, kTestTimeStamp}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProbeFolder folder(std::to_wstring(&c - cases));
    ASSERT_TRUE(folder.ready()) << GetLastError();
    ASSERT_TRUE(folder.Write(kLibraryFile, c.library)) << GetLastError();
    testkit::ChildRun run = folder.Probe(L"8 43");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.exitCode) << std::hex << run.exitCode;
    EXPECT_EQ(c.expected, Lines(run.output));
    bool fReported = c.expected[0] == kNoBannerStamp;
    EXPECT_EQ(fReported, run.errors.find("Requested ID =  8") != std::string::npos) << run.errors;
  }
}

// Block 1 is whole in English and damaged in German: whichever the platform picks for the
// thread, the stamp is its text or none.
TEST(DamagedFormatStrings, EveryLanguageOfABlockIsCheckedBeforeItIsRead) {
  ProbeFolder folder(L"language");
  ASSERT_TRUE(folder.ready()) << GetLastError();
  ASSERT_TRUE(folder.Write(kLibraryFile, {{Whole(3), Whole(1, kEnglish), Overrunning(kGerman)}})) << GetLastError();
  testkit::ChildRun run = folder.Probe(L"locale:0x409 8 locale:0x407 8 43");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(0u, run.exitCode) << std::hex << run.exitCode;
  std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(5u, lines.size()) << run.output;
  for (size_t i : {0u, 2u}) {
    ASSERT_TRUE(lines[i] == "#language 0x409" || lines[i] == "#language 0x407") << lines[i];
    EXPECT_EQ(lines[i] == "#language 0x409" ? kBannerStamp : kNoBannerStamp, lines[i + 1]) << lines[i];
  }
  EXPECT_EQ(kTestTimeStamp, lines[4]);
}

// Once a stamp has mapped the library, nobody can open it for writing (ERROR_SHARING_VIOLATION):
// the stamps after the attempt are still the library's own.
TEST(DamagedFormatStrings, TheMappedLibraryCannotBeRewritten) {
  ProbeFolder folder(L"rewrite");
  ASSERT_TRUE(folder.ready()) << GetLastError();
  ASSERT_TRUE(folder.Write(kLibraryFile, kWhole)) << GetLastError();
  ASSERT_TRUE(folder.Write(L"damaged.dll", {{Whole(3), Overrunning(kEnglish, 0x100000)}})) << GetLastError();
  testkit::ChildRun run = folder.Probe(L"8 \"write:" + folder.Path(L"damaged.dll") + L"\" 8 43");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(0u, run.exitCode) << std::hex << run.exitCode;
  EXPECT_EQ((std::vector<std::string>{kBannerStamp, "#write 0 32", kBannerStamp, kTestTimeStamp}), Lines(run.output));
}

// The same libraries read in place through _NMPL_GetUnicodeStringPointer@12 in this process:
// the block the platform picks for the thread is checked against the file's real end.
TEST(DamagedFormatStrings, GiveTheEmptyStringThroughGetUnicodeStringPointer) {
  ProbeFolder folder(L"pointer");
  ASSERT_TRUE(folder.ready()) << GetLastError();
  struct {
    const char* what;
    Library library;
    LCID lcid;
    WORD wDamaged;  // the language of block 1 that is damaged
  } cases[] = {
      {"stated size past the file", {{Whole(3), Overrunning(kEnglish, 0x100000)}}, 0x409, kEnglish},
      {"German damaged, German thread", {{Whole(3), Whole(1), Overrunning(kGerman, 0x100000)}}, 0x407, kGerman},
      {"German damaged, English thread", {{Whole(3), Whole(1), Overrunning(kGerman, 0x100000)}}, 0x409, kGerman},
  };
  LCID lcidBefore = GetThreadLocale();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::wstring file = L"pointer" + std::to_wstring(&c - cases) + L".dll";
    ASSERT_TRUE(folder.Write(file, c.library)) << GetLastError();
    HMODULE hLibrary = LoadLibraryExW(folder.Path(file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, hLibrary) << GetLastError();
    SetThreadLocale(c.lcid);
    HRSRC hPicked = FindResourceW(hLibrary, MAKEINTRESOURCEW(1), (LPCWSTR)RT_STRING);
    bool fPicksDamaged = hPicked == FindResourceExW(hLibrary, (LPCWSTR)RT_STRING, MAKEINTRESOURCEW(1), c.wDamaged);
    testkit::CapturedStdErr stderrPipe;
    int length = -99;
    SetLastError(0xdeadbeef);
    LPCWSTR lpszText = NMPL_GetUnicodeStringPointer(hLibrary, 8, &length);
    DWORD dwLastError = GetLastError();
    std::string report = stderrPipe.Take();
    SetThreadLocale(lcidBefore);
    ASSERT_NE(nullptr, lpszText);
    if (!fPicksDamaged) {
      EXPECT_EQ(std::wstring(kBanner), lpszText);
      EXPECT_EQ(0xdeadbeef, dwLastError);
      EXPECT_EQ("", report);
    } else {
      EXPECT_EQ(std::wstring(), lpszText);
      EXPECT_EQ(-1, length);
      EXPECT_EQ((DWORD)ERROR_INVALID_DATA, dwLastError);
      EXPECT_NE(std::string::npos, report.find("Requested ID =  8")) << report;
    }
    FreeLibrary(hLibrary);
  }
}

}  // namespace
