// The format-strings library beside Chronale: mapped when it is there, reported when it is not,
// refused cleanly when the folder is too long for the full name.
#include "chronale_api.h"

#include "testkit/child_process.h"
#include "testkit/release_seam.h"

#include <cstring>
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

// A folder of the test's own, removed with its files at the end. Wide throughout, so that any
// name and any length the platform takes will do.
class ProbeFolder {
 public:
  // A folder in the temporary folder whose path, with its trailing backslash, is
  // cchWithBackslash characters long.
  explicit ProbeFolder(size_t cchWithBackslash) {
    std::wstring base = TempBase();
    if (cchWithBackslash < base.size() + 2) cchWithBackslash = base.size() + 2;
    Make(base + std::wstring(cchWithBackslash - base.size() - 1, L'd'));
  }
  // The folder lpszName in the temporary folder, or in parent when one is given.
  explicit ProbeFolder(const wchar_t* lpszName, const ProbeFolder* parent = nullptr) {
    Make((parent != nullptr ? parent->path() : TempBase()) + lpszName);
  }
  ~ProbeFolder() {
    for (const std::wstring& file : m_files) DeleteFileW((m_path + file).c_str());
    RemoveDirectoryW(m_path.c_str());
  }
  bool made() const { return m_fMade; }
  const std::wstring& path() const { return m_path; }
  // The path as the ANSI calls of the platform give it back.
  std::string narrowPath() const {
    int cb = WideCharToMultiByte(CP_ACP, 0, m_path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(cb > 0 ? (size_t)cb : 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, m_path.c_str(), -1, &narrow[0], cb, nullptr, nullptr);
    narrow.resize(strlen(narrow.c_str()));
    return narrow;
  }

  bool CopyFromBuild(const char* lpszFile) {
    std::wstring file = testkit::Widen(lpszFile);
    m_files.push_back(file);
    return CopyFileW(testkit::BinFile(file).c_str(), (m_path + file).c_str(), FALSE) != FALSE;
  }

  // Copies of Chronale, its DLLs and the probe, without the format-strings library.
  bool Populate() {
    for (const char* lpszFile : {"Chronale.dll", "Basekit.dll", "Twinery1.dll", "chronale_loadprobe.exe"})
      if (!CopyFromBuild(lpszFile)) return false;
    return true;
  }

  ProbeRun RunProbe(int cCalls) const {
    return RunProbeAt(L"\"" + m_path + L"chronale_loadprobe.exe\"", cCalls);
  }

 private:
  static std::wstring TempBase() {
    wchar_t wszTemp[MAX_PATH];
    GetTempPathW(MAX_PATH, wszTemp);
    return std::wstring(wszTemp) + L"chr" + std::to_wstring(GetCurrentProcessId()) + L"_";
  }
  void Make(const std::wstring& path) {
    // One that a run which did not get to its end left behind serves as well.
    m_fMade = CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
    m_path = path + L"\\";
  }

  std::wstring m_path;
  bool m_fMade = false;
  std::vector<std::wstring> m_files;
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
DWORD MappingError(const std::wstring& fullName) {
  SetLastError(0);
  HMODULE hModule = LoadLibraryExW(fullName.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  DWORD dwError = GetLastError();
  EXPECT_EQ(nullptr, hModule) << testkit::Narrow(fullName) << " is there";
  EXPECT_NE(0u, dwError);
  return dwError;
}

// The report of a library missing from folder: the code of its mapping, the name as the ANSI
// code page renders it.
std::string ExpectedReport(const ProbeFolder& folder) {
  DWORD dwCode = MappingError(folder.path() + testkit::Widen(kLibraryFile));
  char szCode[16];
  sprintf(szCode, "0x%08x", (unsigned)dwCode);
  return "Routine LoadFormatStringLibrary_P6C is reporting an error.\n"
         "The error occurred while attempting to load message strings from a DLL.\n\n"
         "Library Name = " + folder.narrowPath() + kLibraryFile + "\n\nError code = " + szCode + " - " +
         SystemText(dwCode) + "\n";
}

TEST(FormatStringLibrary, ProbeBesideTheLibraryPrintsNothing) {
  ProbeRun run = RunProbeAt(L"chronale_loadprobe.exe", 1);
  ASSERT_TRUE(run.fRan);
  EXPECT_EQ("", run.printed);
  EXPECT_EQ("set", run.handle);
  EXPECT_EQ("0 then 0", run.reported);
}

TEST(FormatStringLibrary, ReportsAMissingLibraryOnceUntilQueried) {
  ProbeFolder folder(L"plain");
  ASSERT_TRUE(folder.made());
  ASSERT_TRUE(folder.Populate());
  std::string report = ExpectedReport(folder);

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
  ASSERT_EQ(259u, fits.narrowPath().size() + strlen(kLibraryFile));
  EXPECT_EQ(ExpectedReport(fits), mapped.printed);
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

namespace {

// Chronale deep enough that its own path passes MAX_PATH: the path Basekit gives is cut inside
// the folder's name, and what is left must not be taken for a file in the folder above, where a
// library waits. The library is refused as for a folder too long, with nothing printed. (A copy
// of Chronale loaded from there into this process: the platform starts no program from so deep
// a folder.)
TEST(FormatStringLibrary, CutOwnPathIsRefusedNotTakenForAFolderAbove) {
  ProbeFolder parent(200);
  ASSERT_TRUE(parent.made());
  ASSERT_TRUE(parent.CopyFromBuild(kLibraryFile)) << "error " << GetLastError();
  ProbeFolder deep(std::wstring(100, L'e').c_str(), &parent);
  ASSERT_TRUE(deep.made()) << "error " << GetLastError();
  ASSERT_TRUE(deep.CopyFromBuild("Chronale.dll")) << "error " << GetLastError();
  const std::wstring chronalePath = deep.path() + L"Chronale.dll";
  ASSERT_GT(chronalePath.size(), (size_t)MAX_PATH);

  HMODULE hDeep = LoadLibraryW(chronalePath.c_str());
  ASSERT_NE(nullptr, hDeep) << "error " << GetLastError();
  wchar_t wszLoaded[1024] = {};
  GetModuleFileNameW(hDeep, wszLoaded, 1024);
  EXPECT_EQ(chronalePath, wszLoaded) << "the deep copy, not the build's own";
  auto pLoad = (decltype(&LoadFormatStringLibrary_P6C))(void*)GetProcAddress(hDeep, "LoadFormatStringLibrary_P6C");
  auto pReported = (decltype(&ChronaleErrorReported_P6C))(void*)GetProcAddress(hDeep, "ChronaleErrorReported_P6C");
  ASSERT_TRUE(pLoad != nullptr && pReported != nullptr);

  SetLastError(0xdeadbeef);
  HMODULE hLibrary = pLoad();
  DWORD dwLastError = GetLastError();
  EXPECT_EQ(nullptr, hLibrary) << "mapped the library of the folder above";
  EXPECT_EQ((DWORD)ERROR_FILENAME_EXCED_RANGE, dwLastError);
  EXPECT_FALSE(pReported()) << "nothing is printed";
  if (hLibrary != nullptr) FreeLibrary(hLibrary);
  FreeLibrary(hDeep);
}

// Folder names that the ANSI code page can and cannot spell: the library is found and mapped by
// its wide name in each; when it is missing, the report names it as the code page renders it.
TEST(FormatStringLibrary, FoundInFoldersNamedOutsideTheAnsiCodePage) {
  ASSERT_EQ(1252u, GetACP());
  struct {
    const wchar_t* lpszFolder;
    bool fLibraryBeside;
  } cases[] = {
      {L"\u03A9mega", true},              // Greek capital omega
      {L"\u65E5\u672C\u8A9E", true},     // three CJK ideographs
      {L"caf\u00E9", true},               // in the code page
      {L"\u03A9mega", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testkit::Narrow(c.lpszFolder) + (c.fLibraryBeside ? ", library beside" : ", no library"));
    ProbeFolder folder(c.lpszFolder);
    ASSERT_TRUE(folder.made()) << "error " << GetLastError();
    ASSERT_TRUE(folder.Populate()) << "error " << GetLastError();
    if (c.fLibraryBeside) {
      ASSERT_TRUE(folder.CopyFromBuild(kLibraryFile));
    }

    ProbeRun run = folder.RunProbe(1);
    ASSERT_TRUE(run.fRan);
    EXPECT_EQ(c.fLibraryBeside ? "" : ExpectedReport(folder), run.printed);
    EXPECT_EQ(c.fLibraryBeside ? "set" : "null", run.handle);
    EXPECT_EQ(c.fLibraryBeside ? "0 then 0" : "1 then 0", run.reported);
  }
}

}  // namespace

namespace {

// Stand-ins for Chronale's own HeapFree and LoadLibraryExW: the first release fails and
// releases nothing, every later one is passed on and noted; the mapping made is noted.
struct FailingRelease {
  static const void* pfnHeapFree;
  static const void* pfnLoadLibraryExW;
  static std::vector<void*> released;  // the first entry: the block whose release failed
  static HMODULE hMapped;

  static BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpBlock) {
    released.push_back(lpBlock);
    if (released.size() == 1) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    return ((decltype(&::HeapFree))pfnHeapFree)(hHeap, dwFlags, lpBlock);
  }
  static HMODULE WINAPI LoadLibraryExW(LPCWSTR lpszFile, HANDLE hFile, DWORD dwFlags) {
    hMapped = ((decltype(&::LoadLibraryExW))pfnLoadLibraryExW)(lpszFile, hFile, dwFlags);
    return hMapped;
  }
};
const void* FailingRelease::pfnHeapFree = nullptr;
const void* FailingRelease::pfnLoadLibraryExW = nullptr;
std::vector<void*> FailingRelease::released;
HMODULE FailingRelease::hMapped = nullptr;

// When the full name's release fails, that is the reason given; the folder's block is
// released all the same and the library mapped for the call is let go.
TEST(FormatStringLibrary, AFailedReleaseLetsGoOfTheOtherBlockAndTheMapping) {
  SetLastError(0xdeadbeef);
  HMODULE hLibrary = nullptr;
  DWORD dwLastError = 0;
  {
    testkit::ImportPatch heapFree(Chronale().hModule, "kernel32.dll", "HeapFree", (const void*)&FailingRelease::HeapFree);
    testkit::ImportPatch load(Chronale().hModule, "kernel32.dll", "LoadLibraryExW",
                              (const void*)&FailingRelease::LoadLibraryExW);
    ASSERT_TRUE(heapFree.ok() && load.ok());
    FailingRelease::pfnHeapFree = heapFree.original();
    FailingRelease::pfnLoadLibraryExW = load.original();
    SetLastError(0xdeadbeef);
    hLibrary = Chronale().pLoadFormatStringLibrary();
    dwLastError = GetLastError();
  }
  EXPECT_EQ(nullptr, hLibrary);
  EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, dwLastError);
  ASSERT_EQ(2u, FailingRelease::released.size()) << "the folder's block is released too";
  EXPECT_NE(FailingRelease::released[0], FailingRelease::released[1]);
  ASSERT_NE(nullptr, FailingRelease::hMapped) << "the library was mapped";
  MEMORY_BASIC_INFORMATION region = {};
  ASSERT_NE(0u, VirtualQuery((const void*)((UINT_PTR)FailingRelease::hMapped & ~(UINT_PTR)3), &region, sizeof region));
  EXPECT_EQ((DWORD)MEM_FREE, region.State) << "the mapping is gone";
  EXPECT_FALSE(Chronale().pErrorReported());
  HeapFree(GetProcessHeap(), 0, FailingRelease::released[0]);
}

}  // namespace
