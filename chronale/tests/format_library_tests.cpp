// The format-strings library beside Chronale: mapped when it is there, reported when it is not,
// refused cleanly when the folder is too long for the full name.
#include "chronale_api.h"

#include "testkit/child_process.h"

#include <string>
#include <vector>

using chronale_test::Chronale;

namespace {

const char kLibraryFile[] = "ReformatSysDate_P6C_FormatStrings.dll";

TEST(FormatStringLibrary, MapsTheLibraryBesideChronale) {
  SetLastError(0xdeadbeef);
  HMODULE hLibrary = Chronale().pLoadFormatStringLibrary();
  ASSERT_NE(nullptr, hLibrary) << "last error " << GetLastError();
  const wchar_t* lpszTemplate = nullptr;
  int cch = LoadStringW(hLibrary, 8, (LPWSTR)&lpszTemplate, 0);
  ASSERT_GT(cch, 0);
  EXPECT_NE(nullptr, wcschr(lpszTemplate, L'^')) << testkit::Narrow(lpszTemplate);
  EXPECT_FALSE(Chronale().pErrorReported());
}

// What the probe program saw: what Chronale printed, and the probe's own summary line.
struct ProbeRun {
  bool fRan = false;
  std::string printed;
  std::string handle;     // "set" or "null"
  std::string reported;   // the two queries, "1 then 0"
  DWORD dwLastError = 0;  // after the last call
};

std::string WithoutAnyCarriageReturn(const std::string& text) {
  std::string result;
  for (char ch : text)
    if (ch != '\r') result += ch;
  return result;
}

ProbeRun RunProbeAt(const std::wstring& program, int cCalls) {
  testkit::ChildRun child = testkit::RunChild(program + L" " + std::to_wstring(cCalls));
  ProbeRun run;
  std::string output = WithoutAnyCarriageReturn(child.output);
  size_t iSummary = output.rfind("#probe ");
  if (!child.started || !child.finished || iSummary == std::string::npos) {
    ADD_FAILURE() << "probe did not run: error " << child.lastError << ", output " << output;
    return run;
  }
  run.fRan = true;
  run.printed = output.substr(0, iSummary);
  char szHandle[8] = {};
  int iFirst = -1, iSecond = -1;
  unsigned long ulError = 0;
  if (sscanf(output.c_str() + iSummary, "#probe handle %7[a-z], reported %d then %d, last error %lu",
             szHandle, &iFirst, &iSecond, &ulError) != 4)
    ADD_FAILURE() << "summary not understood: " << output.substr(iSummary);
  run.handle = szHandle;
  run.reported = std::to_string(iFirst) + " then " + std::to_string(iSecond);
  run.dwLastError = ulError;
  return run;
}

// A folder of the test's own in the temporary folder, removed with its files at the end.
class ProbeFolder {
 public:
  // A folder whose path, with its trailing backslash, is cchWithBackslash characters long.
  explicit ProbeFolder(size_t cchWithBackslash) {
    char szTemp[MAX_PATH];
    GetTempPathA(MAX_PATH, szTemp);
    std::string base = std::string(szTemp) + "chr" + std::to_string(GetCurrentProcessId()) + "_";
    if (cchWithBackslash < base.size() + 2) cchWithBackslash = base.size() + 2;
    m_path = base + std::string(cchWithBackslash - base.size() - 1, 'd');
    m_fMade = CreateDirectoryA(m_path.c_str(), nullptr) != FALSE;
    m_path += "\\";
  }
  ~ProbeFolder() {
    for (const std::string& file : m_files) DeleteFileA((m_path + file).c_str());
    RemoveDirectoryA(m_path.c_str());
  }
  bool made() const { return m_fMade; }
  const std::string& path() const { return m_path; }

  bool CopyFromBuild(const char* lpszFile) {
    std::string source = testkit::Narrow(testkit::BinFile(testkit::Widen(lpszFile)));
    m_files.push_back(lpszFile);
    return CopyFileA(source.c_str(), (m_path + lpszFile).c_str(), FALSE) != FALSE;
  }

  // Copies of Chronale, its DLLs and the probe, without the format-strings library.
  bool Populate() {
    for (const char* lpszFile : {"Chronale.dll", "Basekit.dll", "Twinery1.dll", "chronale_loadprobe.exe"})
      if (!CopyFromBuild(lpszFile)) return false;
    return true;
  }

  ProbeRun RunProbe(int cCalls) const {
    return RunProbeAt(L"\"" + testkit::Widen(m_path) + L"chronale_loadprobe.exe\"", cCalls);
  }

  std::string m_path;
  bool m_fMade = false;
  std::vector<std::string> m_files;
};

// The system's own text for a code, as the report quotes it: with its own line end, carriage
// returns left out.
std::string SystemText(DWORD dwCode) {
  char* lpszText = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, dwCode, LANG_USER_DEFAULT, (LPSTR)&lpszText, 0, nullptr);
  std::string text;
  for (const char* p = lpszText; p && *p; ++p)
    if (*p != '\r') text += *p;
  LocalFree(lpszText);
  return text;
}

// The code the platform gives for mapping that file as a data file, asked in this process.
DWORD MappingError(const std::string& fullName) {
  SetLastError(0);
  HMODULE hModule = LoadLibraryExA(fullName.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  DWORD dwError = GetLastError();
  EXPECT_EQ(nullptr, hModule) << fullName << " is there";
  EXPECT_NE(0u, dwError);
  return dwError;
}

std::string ExpectedReport(const std::string& fullName) {
  DWORD dwCode = MappingError(fullName);
  char szCode[16];
  sprintf(szCode, "0x%08x", (unsigned)dwCode);
  return "Routine LoadFormatStringLibrary_P6C is reporting an error.\n"
         "The error occurred while attempting to load message strings from a DLL.\n\n"
         "Library Name = " + fullName + "\n\nError code = " + szCode + " - " + SystemText(dwCode) +
         "\n";
}

TEST(FormatStringLibrary, ProbeBesideTheLibraryPrintsNothing) {
  ProbeRun run = RunProbeAt(L"chronale_loadprobe.exe", 1);
  ASSERT_TRUE(run.fRan);
  EXPECT_EQ("", run.printed);
  EXPECT_EQ("set", run.handle);
  EXPECT_EQ("0 then 0", run.reported);
}

TEST(FormatStringLibrary, ReportsAMissingLibraryOnceUntilQueried) {
  ProbeFolder folder(0);
  ASSERT_TRUE(folder.made());
  ASSERT_TRUE(folder.Populate());
  std::string fullName = folder.path() + kLibraryFile;
  std::string report = ExpectedReport(fullName);

  ProbeRun once = folder.RunProbe(1);
  ASSERT_TRUE(once.fRan);
  EXPECT_EQ(report, once.printed);
  EXPECT_EQ("null", once.handle);
  EXPECT_EQ("1 then 0", once.reported);

  // Two failed calls print twice but raise the flag only once.
  ProbeRun twice = folder.RunProbe(2);
  ASSERT_TRUE(twice.fRan);
  EXPECT_EQ(report + report, twice.printed);
  EXPECT_EQ("null", twice.handle);
  EXPECT_EQ("1 then 0", twice.reported);
}

// The full name, terminator included, must fit 260 bytes: 222 characters of folder with its
// backslash is the most that is mapped; one more is refused before anything is printed.
TEST(FormatStringLibrary, FolderTooLongForTheFullNameIsRefused) {
  const size_t cchMostFolder = MAX_PATH - 1 - (sizeof(kLibraryFile) - 1);
  ASSERT_EQ(222u, cchMostFolder);

  ProbeFolder fits(cchMostFolder);
  ASSERT_TRUE(fits.made());
  ASSERT_EQ(cchMostFolder, fits.path().size());
  ASSERT_TRUE(fits.Populate());
  ProbeRun mapped = fits.RunProbe(1);
  ASSERT_TRUE(mapped.fRan);
  std::string fullName = fits.path() + kLibraryFile;
  ASSERT_EQ(259u, fullName.size());
  EXPECT_EQ(ExpectedReport(fullName), mapped.printed);
  EXPECT_EQ("1 then 0", mapped.reported);

  ProbeFolder tooLong(cchMostFolder + 1);
  ASSERT_TRUE(tooLong.made());
  ASSERT_EQ(cchMostFolder + 1, tooLong.path().size());
  ASSERT_TRUE(tooLong.Populate());
  ProbeRun refused = tooLong.RunProbe(1);
  ASSERT_TRUE(refused.fRan);
  EXPECT_EQ("", refused.printed);
  EXPECT_EQ("null", refused.handle);
  EXPECT_EQ("0 then 0", refused.reported);
  EXPECT_EQ((DWORD)ERROR_FILENAME_EXCED_RANGE, refused.dwLastError);
}

}  // namespace
