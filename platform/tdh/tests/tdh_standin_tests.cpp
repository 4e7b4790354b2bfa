// The tdh stand-in, its test build and its installed build, loaded from the build's folders
// and called through the export.
#include <windows.h>
#include <objbase.h>
#include <tdh.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "provider_fixture.h"
#include "testkit/testkit.h"

namespace {

using tdhfixture::NumberedGuid;
using tdhfixture::ProviderSet;
using tdhfixture::ScopedEnvironment;

typedef ULONG(__stdcall *EnumerateFn)(PPROVIDER_ENUMERATION_INFO, ULONG *);

// The test build, and the installed build (which has no knob).
std::wstring TestBuild() { return testkit::BinFile(L"tdh.dll"); }
std::wstring InstalledBuild() { return testkit::BinFile(L"..\\ship\\tdh.dll"); }

// One load of a build of the stand-in. The test build reads its knobs at the first call of a
// load, so each load sees the environment (and the provider set it names) as it is when it is
// first called; it also starts with no kept list.
class StandIn {
 public:
  explicit StandIn(const std::wstring &strPath = TestBuild()) {
    EXPECT_EQ(nullptr, GetModuleHandleW(L"tdh.dll")) << "an earlier load of the stand-in is still there";
    hTdh_ = LoadLibraryW(strPath.c_str());
    EXPECT_NE(nullptr, hTdh_) << testkit::Narrow(strPath) << " does not load: " << GetLastError();
    pfn_ = hTdh_ ? (EnumerateFn)(void *)GetProcAddress(hTdh_, "TdhEnumerateProviders") : nullptr;
  }
  ~StandIn() {
    if (hTdh_) FreeLibrary(hTdh_);
  }
  StandIn(const StandIn &) = delete;
  StandIn &operator=(const StandIn &) = delete;

  bool Loaded() const { return pfn_ != nullptr; }
  ULONG operator()(PPROVIDER_ENUMERATION_INFO pBuffer, ULONG *pcbBuffer) const {
    return pfn_ ? pfn_(pBuffer, pcbBuffer) : 0xFFFFFFFF;
  }

 private:
  HMODULE hTdh_ = nullptr;
  EnumerateFn pfn_ = nullptr;
};

struct Listed {
  std::wstring guid;
  ULONG source;
  std::wstring name;
};

// The records of a filled buffer; checks that every name lies inside the buffer, after the
// records, NUL-terminated.
std::vector<Listed> RecordsOf(const std::vector<BYTE> &buffer) {
  std::vector<Listed> listed;
  const ULONG cbBuffer = (ULONG)buffer.size();
  EXPECT_GE(cbBuffer, 8u);
  if (cbBuffer < 8) return listed;
  auto *pInfo = (const PROVIDER_ENUMERATION_INFO *)buffer.data();
  ULONGLONG cbRecords = offsetof(PROVIDER_ENUMERATION_INFO, TraceProviderInfoArray) +
                        (ULONGLONG)pInfo->NumberOfProviders * sizeof(TRACE_PROVIDER_INFO);
  EXPECT_LE(cbRecords, cbBuffer);
  if (cbRecords > cbBuffer) return listed;
  for (ULONG i = 0; i < pInfo->NumberOfProviders; ++i) {
    const TRACE_PROVIDER_INFO &record = pInfo->TraceProviderInfoArray[i];
    EXPECT_GE(record.ProviderNameOffset, cbRecords);
    EXPECT_LT(record.ProviderNameOffset, cbBuffer);
    EXPECT_EQ(0u, record.ProviderNameOffset % 2);
    if (record.ProviderNameOffset < cbRecords || record.ProviderNameOffset >= cbBuffer) continue;
    const wchar_t *lpszName = (const wchar_t *)(buffer.data() + record.ProviderNameOffset);
    size_t cchMax = (cbBuffer - record.ProviderNameOffset) / sizeof(wchar_t);
    size_t cchName = wcsnlen(lpszName, cchMax);
    EXPECT_LT(cchName, cchMax) << "name " << i << " runs past the buffer";
    wchar_t wszGuid[40] = {};
    StringFromGUID2(record.ProviderGuid, wszGuid, 40);
    listed.push_back(Listed{wszGuid, record.SchemaSource, std::wstring(lpszName, cchName)});
  }
  return listed;
}

// The whole answer of a sizing call followed by a filling call: the bytes the caller gets.
std::vector<BYTE> ListingBytes(const StandIn &tdh) {
  ULONG cbBuffer = 0;
  EXPECT_EQ((ULONG)ERROR_INSUFFICIENT_BUFFER, tdh(nullptr, &cbBuffer));
  std::vector<BYTE> buffer(cbBuffer);
  EXPECT_EQ((ULONG)ERROR_SUCCESS, tdh((PPROVIDER_ENUMERATION_INFO)buffer.data(), &cbBuffer));
  EXPECT_EQ(buffer.size(), cbBuffer);
  return buffer;
}

// Asks for the size, then for the list.
std::vector<Listed> ListProviders(const StandIn &tdh, ULONG *lpcbBuffer = nullptr) {
  std::vector<BYTE> buffer = ListingBytes(tdh);
  if (lpcbBuffer) *lpcbBuffer = (ULONG)buffer.size();
  return RecordsOf(buffer);
}

TEST(TdhStandIn, ExportsTheRoutineUnderThePlatformsName) {
  for (const std::wstring &strBuild : {TestBuild(), InstalledBuild()}) {
    SCOPED_TRACE(testkit::Narrow(strBuild));
    auto exports = testkit::ReadExports(strBuild);
    EXPECT_EQ((std::vector<testkit::Export>{{1, "TdhEnumerateProviders"}}), exports);
    StandIn tdh(strBuild);
    EXPECT_TRUE(tdh.Loaded());
  }
}

TEST(TdhStandIn, EmptySetNeedsTheHeaderOnly) {
  ProviderSet set;
  StandIn tdh;
  ULONG cbBuffer = 0;
  EXPECT_EQ((ULONG)ERROR_INSUFFICIENT_BUFFER, tdh(nullptr, &cbBuffer));
  EXPECT_EQ(8u, cbBuffer);
  PROVIDER_ENUMERATION_INFO info;
  std::memset(&info, 0xCC, sizeof info);
  EXPECT_EQ((ULONG)ERROR_SUCCESS, tdh(&info, &cbBuffer));
  EXPECT_EQ(0u, info.NumberOfProviders);
}

TEST(TdhStandIn, FillsRecordsAndNamesInThePlatformLayout) {
  ProviderSet set;
  ASSERT_TRUE(set.Add(NumberedGuid(0xA1, 1), L"Alpha-Manifest", false));
  ASSERT_TRUE(set.Add(NumberedGuid(0xA1, 2), L"", false));
  ASSERT_TRUE(set.Add(NumberedGuid(0xA1, 3), L"Gamma-Mof", true));
  ASSERT_TRUE(set.Add(L"not-a-guid", L"Skipped", true));

  StandIn tdh;
  ULONG cbBuffer = 0;
  auto listed = ListProviders(tdh, &cbBuffer);
  ASSERT_EQ(3u, listed.size());
  // Header, three 24-byte records, then "Alpha-Manifest", "" and "Gamma-Mof" with NULs.
  EXPECT_EQ(8u + 3 * 24 + (15 + 1 + 10) * 2, cbBuffer);
  struct { std::wstring guid; ULONG source; const wchar_t *name; } expected[] = {
      {NumberedGuid(0xA1, 1), 0, L"Alpha-Manifest"},
      {NumberedGuid(0xA1, 2), 0, L""},
      {NumberedGuid(0xA1, 3), 1, L"Gamma-Mof"},
  };
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(expected[i].guid, listed[i].guid) << i;
    EXPECT_EQ(expected[i].source, listed[i].source) << i;
    EXPECT_EQ(expected[i].name, listed[i].name) << i;
  }
}

TEST(TdhStandIn, RefusesBuffersAndArgumentsThatDoNotFit) {
  ProviderSet set;
  ASSERT_TRUE(set.Add(NumberedGuid(0xA2, 1), L"Only", false));
  ULONG cbNeeded = 8 + 24 + 5 * 2;
  StandIn tdh;

  std::vector<BYTE> buffer(cbNeeded, 0xCC);
  ULONG cbBuffer = cbNeeded - 1;
  EXPECT_EQ((ULONG)ERROR_INSUFFICIENT_BUFFER, tdh((PPROVIDER_ENUMERATION_INFO)buffer.data(), &cbBuffer));
  EXPECT_EQ(cbNeeded, cbBuffer);
  EXPECT_EQ(std::vector<BYTE>(cbNeeded, 0xCC), buffer) << "a refused buffer is left alone";

  cbBuffer = 100;
  EXPECT_EQ((ULONG)ERROR_INVALID_PARAMETER, tdh(nullptr, &cbBuffer));
  EXPECT_EQ((ULONG)ERROR_INVALID_PARAMETER, tdh((PPROVIDER_ENUMERATION_INFO)buffer.data(), nullptr));
}

// ---- Names of every shape, and the list kept from the sizing call to the filling call -------

// Writes a provider's default value with any type and bytes (the fixture writes REG_SZ only).
bool SetDefaultValue(const ProviderSet &set, const std::wstring &strGuid, DWORD dwType, const void *lpData,
                     DWORD cbData) {
  HKEY hKey = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, (set.Root() + L"\\Publishers\\" + strGuid).c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
    return false;
  LONG lStatus = RegSetValueExW(hKey, nullptr, 0, dwType, (const BYTE *)lpData, cbData);
  RegCloseKey(hKey);
  return lStatus == ERROR_SUCCESS;
}

TEST(TdhStandIn, NamesFromDefaultValuesOfEveryShape) {
  ProviderSet set;
  const std::wstring strLong(700, L'L');  // longer than any first guess of a name buffer
  const DWORD dwNumber = 0x00410041;
  const std::vector<BYTE> bigBinary(5000, 0x41);
  struct {
    DWORD type;
    std::vector<BYTE> data;  // empty with type REG_NONE: no default value at all
    std::wstring name;
  } cases[] = {
      {REG_SZ, {'P', 0, 'l', 0, 'a', 0, 'i', 0, 'n', 0, 0, 0}, L"Plain"},
      {REG_EXPAND_SZ, {'%', 0, 'X', 0, '%', 0, 0, 0}, L"%X%"},  // not expanded
      {REG_SZ, {'N', 0, 'o', 0, 'N', 0, 'u', 0, 'l', 0}, L"NoNul"},
      {REG_SZ, {'A', 0, 'b', 0, 0, 0, 'C', 0, 'd', 0, 0, 0}, L"Ab"},  // up to the first NUL
      {REG_SZ, {'O', 0, 'd', 0, 'd'}, L"Odd"},  // a lone last byte is a character of its own
      {REG_SZ, {}, L""},
      {REG_SZ, {0, 0}, L""},
      {REG_SZ, std::vector<BYTE>((const BYTE *)strLong.c_str(), (const BYTE *)(strLong.c_str() + strLong.size() + 1)),
       strLong},
      {REG_DWORD, std::vector<BYTE>((const BYTE *)&dwNumber, (const BYTE *)(&dwNumber + 1)), L""},
      {REG_BINARY, bigBinary, L""},
      {REG_NONE, {}, L""},
  };
  unsigned n = 0;
  for (const auto &c : cases) {
    std::wstring strGuid = NumberedGuid(0xA5, n++);
    if (c.type != REG_NONE) {
      ASSERT_TRUE(SetDefaultValue(set, strGuid, c.type, c.data.data(), (DWORD)c.data.size())) << n;
      continue;
    }
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, (set.Root() + L"\\Publishers\\" + strGuid).c_str(), &hKey));
    RegCloseKey(hKey);
  }
  std::vector<BYTE> kept;
  {
    StandIn tdh;
    auto listed = ListProviders(tdh);
    ASSERT_EQ(ARRAYSIZE(cases), listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(NumberedGuid(0xA5, (unsigned)i), listed[i].guid) << i;
      EXPECT_EQ(cases[i].name, listed[i].name) << "case " << i;
    }
    kept = ListingBytes(tdh);  // both calls answered from the list the first listing kept
  }
  ScopedEnvironment uncached(L"TDHSTANDIN_CACHE", L"0");
  StandIn tdh;
  EXPECT_EQ(ListingBytes(tdh), kept) << "the list read afresh on every call differs";
}

// The names of a key's subkeys in the registry's own enumeration order.
std::vector<std::wstring> SubkeyOrder(const std::wstring &strKey) {
  std::vector<std::wstring> names;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return names;
  wchar_t wszName[256];
  for (DWORD i = 0;; ++i) {
    DWORD cchName = ARRAYSIZE(wszName);
    if (RegEnumKeyExW(hKey, i, wszName, &cchName, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(wszName);
  }
  RegCloseKey(hKey);
  return names;
}

// A key of many providers: the list holds every provider once, in the registry's order, with
// its own name. Each set holds names longer than any before them and subkeys that are no
// GUIDs, spread over it.
TEST(TdhStandIn, LargeKeysListEveryProviderInTheRegistrysOrder) {
  for (unsigned cProviders : {255u, 600u, 1300u}) {
    SCOPED_TRACE(cProviders);
    ProviderSet set;
    std::map<std::wstring, std::wstring> names;  // GUID text -> name
    for (unsigned i = 0; i < cProviders; ++i) {
      std::wstring strGuid = NumberedGuid(0xA7, i * 7919 % 65521);  // not in the order added
      std::wstring strName = i % 97 == 5 ? std::wstring(300 + i, L'N') : L"Provider-" + std::to_wstring(i);
      if (i % 131 == 7) {
        ASSERT_TRUE(set.Add(L"no-guid-" + std::to_wstring(i), L"Skipped", false));
      }
      ASSERT_TRUE(set.Add(strGuid, strName, false));
      names[strGuid] = strName;
    }
    ASSERT_TRUE(set.Add(NumberedGuid(0xA7, 65530), L"Mof-After", true));

    std::vector<Listed> expected;
    for (const std::wstring &strSubkey : SubkeyOrder(set.Root() + L"\\Publishers")) {
      auto it = names.find(strSubkey);
      if (it != names.end()) expected.push_back(Listed{it->first, 0, it->second});
    }
    expected.push_back(Listed{NumberedGuid(0xA7, 65530), 1, L"Mof-After"});
    ASSERT_EQ(cProviders + 1, expected.size());

    StandIn tdh;
    auto listed = ListProviders(tdh);
    ASSERT_EQ(expected.size(), listed.size());
    size_t cWrong = 0;
    for (size_t i = 0; i < listed.size(); ++i) {
      bool bSame = expected[i].guid == listed[i].guid && expected[i].source == listed[i].source &&
                   expected[i].name == listed[i].name;
      if (!bSame && cWrong++ < 5) ADD_FAILURE() << "entry " << i << ": " << listed[i].guid << " expected " << expected[i].guid;
    }
    EXPECT_EQ(0u, cWrong);
  }
}

// ---- Calls made while a loader lock is held ---------------------------------------------

// A thread that lists the providers through a load of the stand-in once hStart is set: its
// status and count. The DllMain begins only once it runs: a new thread's start waits for the
// loader lock (to tell the loaded DLLs of it), so a thread still starting when a DllMain takes
// the lock would wait for that DllMain, which then waits for its listing in vain.
struct Lister {
  const StandIn *tdh;
  HANDLE hStart;
  HANDLE hDone;     // set once the listing returned
  HANDLE hRunning;  // set once the thread runs
  ULONG status = 0xFFFFFFFF;
  ULONG cProviders = 0xFFFFFFFF;

  static DWORD WINAPI Run(void *lpLister) {
    Lister &lister = *(Lister *)lpLister;
    SetEvent(lister.hRunning);
    if (WaitForSingleObject(lister.hStart, 30000) != WAIT_OBJECT_0) return 0;
    ULONG cbBuffer = 0;
    lister.status = (*lister.tdh)(nullptr, &cbBuffer);
    if (lister.status == ERROR_INSUFFICIENT_BUFFER) {
      std::vector<BYTE> buffer(cbBuffer);
      lister.status = (*lister.tdh)((PPROVIDER_ENUMERATION_INFO)buffer.data(), &cbBuffer);
      if (lister.status == ERROR_SUCCESS) lister.cProviders = ((PPROVIDER_ENUMERATION_INFO)buffer.data())->NumberOfProviders;
    }
    SetEvent(lister.hDone);
    return 0;
  }
};

// A thread that loads dllmain_caller.dll, whose DllMain does what TDHTEST_DLLMAIN says.
DWORD WINAPI LoadCaller(void *) { return LoadLibraryW(testkit::BinFile(L"dllmain_caller.dll").c_str()) != nullptr; }

// Waits for a thread; a thread that does not end in time is a hang: the case fails and the
// process ends, since a thread stuck with the loader lock would keep it from ending.
void WatchThread(HANDLE hThread, const char *lpszWhat) {
  if (WaitForSingleObject(hThread, 30000) == WAIT_OBJECT_0) return;
  ADD_FAILURE() << lpszWhat << " did not return within 30 s: a hang under the loader lock";
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), 1);
}

struct LoaderLockCase {
  const char *name;
  const wchar_t *act;  // what the DllMain does (dllmain_caller.c)
  bool bOtherLists;    // another thread lists once the DllMain has begun
  bool bSettled;       // the stand-in has answered a call before
};

void PrintTo(const LoaderLockCase &c, std::ostream *os) { *os << c.name; }

class LoaderLock : public ::testing::TestWithParam<LoaderLockCase> {};

// A DllMain runs with the loader lock held. The stand-in neither waits for a lock that a
// DllMain may hold nor for another call's set-up: a DllMain that lists, or waits for another
// thread's listing, sees it end. Each listing reads 600 providers, more than a reader would
// ever share out among threads.
TEST_P(LoaderLock, NoCallWaitsForTheLoader) {
  const LoaderLockCase &c = GetParam();
  const unsigned cProviders = 600;
  ProviderSet set;
  StandIn tdh;
  ASSERT_TRUE(tdh.Loaded());
  if (c.bSettled) {  // an empty set, kept: the providers added below make the list read anew
    ULONG cbBuffer = 0;
    ASSERT_EQ((ULONG)ERROR_INSUFFICIENT_BUFFER, tdh(nullptr, &cbBuffer));
  }
  for (unsigned i = 0; i < cProviders; ++i)
    ASSERT_TRUE(set.Add(NumberedGuid(0xA8, i), L"P" + std::to_wstring(i), false));

  const std::wstring strTag = std::to_wstring(GetCurrentProcessId()) + L"-" + testkit::Widen(c.name);
  ScopedEnvironment act(L"TDHTEST_DLLMAIN", c.act), entered(L"TDHTEST_ENTERED", L"tdhtest-entered-" + strTag),
      listed(L"TDHTEST_LISTED", L"tdhtest-listed-" + strTag);
  HANDLE hEntered = CreateEventW(nullptr, TRUE, FALSE, (L"tdhtest-entered-" + strTag).c_str());
  HANDLE hListed = CreateEventW(nullptr, TRUE, FALSE, (L"tdhtest-listed-" + strTag).c_str());
  ASSERT_TRUE(hEntered != nullptr && hListed != nullptr);

  HANDLE hRunning = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(nullptr, hRunning);
  Lister lister{&tdh, hEntered, hListed, hRunning};
  HANDLE hLister = nullptr;
  if (c.bOtherLists) {
    hLister = CreateThread(nullptr, 0, Lister::Run, &lister, 0, nullptr);
    ASSERT_NE(nullptr, hLister);
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(hRunning, 30000)) << "the other thread did not start";
  }
  HANDLE hLoader = CreateThread(nullptr, 0, LoadCaller, nullptr, 0, nullptr);
  ASSERT_NE(nullptr, hLoader);
  if (hLister) WatchThread(hLister, "the other thread's listing");
  WatchThread(hLoader, "the load whose DllMain calls or waits");
  DWORD dwLoaded = 0;
  GetExitCodeThread(hLoader, &dwLoaded);
  CloseHandle(hLoader);
  if (hLister) CloseHandle(hLister);
  CloseHandle(hEntered);
  CloseHandle(hListed);
  CloseHandle(hRunning);
  ASSERT_EQ(1u, dwLoaded);

  HMODULE hCaller = GetModuleHandleW(L"dllmain_caller.dll");
  ASSERT_NE(nullptr, hCaller);
  auto Exported = [hCaller](const char *lpszName) { return *(ULONG *)(void *)GetProcAddress(hCaller, lpszName); };
  if (std::wcscmp(c.act, L"wait") == 0) {
    EXPECT_EQ((ULONG)WAIT_OBJECT_0, Exported("callerWait")) << "the DllMain's wait for the listing gave up";
  } else {
    EXPECT_EQ((ULONG)ERROR_SUCCESS, Exported("callerStatus"));
    EXPECT_EQ(cProviders, Exported("callerProviders"));
  }
  if (c.bOtherLists) {
    EXPECT_EQ((ULONG)ERROR_SUCCESS, lister.status);
    EXPECT_EQ(cProviders, lister.cProviders);
  }
  FreeLibrary(hCaller);
}

const LoaderLockCase kLoaderLockCases[] = {
    {"DllMainMakesTheFirstCall", L"list", false, false},
    {"FirstCallRacesADllMainsCall", L"race", true, false},
    {"DllMainWaitsForAFirstListing", L"wait", true, false},
    {"DllMainWaitsForALaterListing", L"wait", true, true},
};

INSTANTIATE_TEST_SUITE_P(TdhStandIn, LoaderLock, ::testing::ValuesIn(kLoaderLockCases),
                         [](const ::testing::TestParamInfo<LoaderLockCase> &info) { return std::string(info.param.name); });

// What changes between the sizing call and the filling call, made to a set of three providers.
enum class Change { kNone, kAdd, kRename, kReplace, kRemove, kMoveToMof, kRecreateKey, kRecreateEmptyKey, kNewMofKey };

void MakeChange(ProviderSet &set, Change change) {
  const std::wstring strPublishers = set.Root() + L"\\Publishers";
  switch (change) {
    case Change::kNone:
      break;
    case Change::kAdd:
      ASSERT_TRUE(set.Add(NumberedGuid(0xA6, 9), L"Added", false));
      break;
    case Change::kRename:  // the same length: the list keeps its size
      ASSERT_TRUE(set.Add(NumberedGuid(0xA6, 2), L"Renamed", false));
      break;
    case Change::kReplace:
      ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, (strPublishers + L"\\" + NumberedGuid(0xA6, 2)).c_str()));
      ASSERT_TRUE(set.Add(NumberedGuid(0xA6, 8), L"Between", false));
      break;
    case Change::kRemove:
      ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, (strPublishers + L"\\" + NumberedGuid(0xA6, 1)).c_str()));
      break;
    case Change::kMoveToMof:
      ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, (strPublishers + L"\\" + NumberedGuid(0xA6, 1)).c_str()));
      ASSERT_TRUE(set.Add(NumberedGuid(0xA6, 1), L"Alpha", true));
      break;
    case Change::kRecreateKey:  // the key itself deleted and made again, with other contents
      ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, strPublishers.c_str()));  // the key too
      ASSERT_TRUE(set.Add(NumberedGuid(0xA6, 7), L"Other", false));
      break;
    case Change::kRecreateEmptyKey:  // the empty MOF key deleted and made again, with a provider
      ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, (set.Root() + L"\\MofProviders").c_str()));
      ASSERT_TRUE(set.Add(NumberedGuid(0xA6, 5), L"Anew", true));
      break;
    case Change::kNewMofKey:  // a key that was missing at the sizing call
      ASSERT_TRUE(set.Add(NumberedGuid(0xA6, 6), L"Late", true));
      break;
  }
}

TEST(TdhStandIn, FillingCallSeesTheRegistryAsItIsThen) {
  struct {
    Change change;
    ULONG status;  // of the filling call with the buffer the sizing call asked for
    const char *what;
  } cases[] = {
      {Change::kNone, ERROR_SUCCESS, "no change"},
      {Change::kAdd, ERROR_INSUFFICIENT_BUFFER, "a provider added"},
      {Change::kRename, ERROR_SUCCESS, "a provider renamed, same size"},
      {Change::kReplace, ERROR_SUCCESS, "a provider replaced by another, same size"},
      {Change::kRemove, ERROR_SUCCESS, "a provider removed"},
      {Change::kMoveToMof, ERROR_SUCCESS, "a provider moved to the MOF key"},
      {Change::kRecreateKey, ERROR_SUCCESS, "the manifest key made again"},
      {Change::kRecreateEmptyKey, ERROR_INSUFFICIENT_BUFFER, "the empty MOF key made again"},
      {Change::kNewMofKey, ERROR_INSUFFICIENT_BUFFER, "the MOF key made"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ProviderSet set;
    ASSERT_TRUE(set.Add(NumberedGuid(0xA6, 1), L"Alpha", false));
    ASSERT_TRUE(set.Add(NumberedGuid(0xA6, 2), L"Bravo-1", false));
    ASSERT_TRUE(set.Add(NumberedGuid(0xA6, 3), L"Gamma", false));
    if (c.change == Change::kNewMofKey) {
      ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, (set.Root() + L"\\MofProviders").c_str()));
    }

    ULONG cbBuffer = 0, cbGiven = 0, status = 0;
    std::vector<BYTE> buffer, again;
    {
      StandIn tdh;
      ASSERT_EQ((ULONG)ERROR_INSUFFICIENT_BUFFER, tdh(nullptr, &cbBuffer));
      MakeChange(set, c.change);
      buffer.assign(cbBuffer + 64, 0xCC);
      cbGiven = cbBuffer;
      status = tdh((PPROVIDER_ENUMERATION_INFO)buffer.data(), &cbGiven);
      EXPECT_EQ(c.status, status);
      if (status != ERROR_SUCCESS) again = ListingBytes(tdh);
    }

    StandIn freshLoad;  // keeps no list yet: reads the registry as it is now
    std::vector<BYTE> fresh = ListingBytes(freshLoad);
    if (status == ERROR_SUCCESS) {
      EXPECT_EQ(cbBuffer, cbGiven) << "a filled buffer keeps its size";
      EXPECT_EQ(fresh, std::vector<BYTE>(buffer.begin(), buffer.begin() + fresh.size()));
    } else {
      EXPECT_EQ(fresh.size(), cbGiven) << "the size of the grown list";
      EXPECT_EQ(fresh, again) << "the grown list, asked for again";
    }
  }
}

// A provider registered where the platform records installed manifests, for a scope.
class RegisteredPublisher {
 public:
  RegisteredPublisher(const std::wstring &strGuid, const std::wstring &strName)
      : strKey_(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WINEVT\\Publishers\\" + strGuid) {
    HKEY hKey = nullptr;
    bAdded_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, strKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                              nullptr) == ERROR_SUCCESS;
    if (!bAdded_) return;
    bAdded_ = RegSetValueExW(hKey, nullptr, 0, REG_SZ, (const BYTE *)strName.c_str(),
                             (DWORD)((strName.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(hKey);
  }
  ~RegisteredPublisher() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, strKey_.c_str());  // the values and subkeys
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, strKey_.c_str());   // the key itself
  }
  bool Added() const { return bAdded_; }

 private:
  std::wstring strKey_;
  bool bAdded_;
};

const Listed *Find(const std::vector<Listed> &listed, const std::wstring &strGuid) {
  for (const Listed &provider : listed)
    if (provider.guid == strGuid) return &provider;
  return nullptr;
}

// Without a private root the stand-in reads where the platform records installed manifests.
TEST(TdhStandIn, ReadsManifestProvidersFromThePublishersKey) {
  const std::wstring strGuid = NumberedGuid(0xA4000000 | GetCurrentProcessId(), 7);
  RegisteredPublisher publisher(strGuid, L"Installed-Publisher");
  ASSERT_TRUE(publisher.Added());
  StandIn tdh;
  auto listed = ListProviders(tdh);
  const Listed *pFound = Find(listed, strGuid);
  ASSERT_NE(nullptr, pFound) << "the registered publisher is not listed";
  EXPECT_EQ(0u, pFound->source);
  EXPECT_EQ(L"Installed-Publisher", pFound->name);
}

// The installed build has no knob: with every knob of the test build set, it lists the
// registered providers all the same, and its file names none of them.
TEST(TdhStandIn, InstalledBuildHasNoKnobs) {
  const std::wstring strGuid = NumberedGuid(0xA9000000 | GetCurrentProcessId(), 1);
  RegisteredPublisher publisher(strGuid, L"Installed-Publisher");
  ASSERT_TRUE(publisher.Added());
  ProviderSet set;  // TDHSTANDIN_ROOT
  ASSERT_TRUE(set.Add(NumberedGuid(0xA9, 2), L"Private", false));
  const std::wstring strDouble = testkit::BinFile(L"tdh_platform_double.dll");
  ScopedEnvironment cache(L"TDHSTANDIN_CACHE", L"0"), platform(L"TDHSTANDIN_PLATFORM", strDouble);

  StandIn tdh(InstalledBuild());
  auto listed = ListProviders(tdh);
  EXPECT_NE(nullptr, Find(listed, strGuid)) << "the registered publisher is not listed";
  EXPECT_EQ(nullptr, Find(listed, NumberedGuid(0xA9, 2))) << "the private root was read";
  EXPECT_EQ(nullptr, GetModuleHandleW(strDouble.c_str())) << "the platform double was loaded";

  HANDLE hFile = CreateFileW(InstalledBuild().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, hFile);
  std::vector<char> image(GetFileSize(hFile, nullptr));
  DWORD cbRead = 0;
  ReadFile(hFile, image.data(), (DWORD)image.size(), &cbRead, nullptr);
  CloseHandle(hFile);
  ASSERT_EQ(image.size(), cbRead);
  const char kNarrow[] = "TDHSTANDIN_";
  const char kWide[] = "T\0D\0H\0S\0T\0A\0N\0D\0I\0N\0_";
  EXPECT_EQ(image.end(), std::search(image.begin(), image.end(), kNarrow, kNarrow + sizeof kNarrow - 1));
  EXPECT_EQ(image.end(), std::search(image.begin(), image.end(), kWide, kWide + sizeof kWide - 1));
}

// Outside Wine the stand-in hands every call to the platform's own routine. It finds it at its
// first call, not while it is being loaded: a library loaded from a DllMain is loaded under the
// loader lock. TDHSTANDIN_PLATFORM names a double for the platform's tdh.dll.
TEST(TdhStandIn, FindsThePlatformRoutineAtTheFirstCallNotAtLoad) {
  const std::wstring strDouble = testkit::BinFile(L"tdh_platform_double.dll");
  ScopedEnvironment platform(L"TDHSTANDIN_PLATFORM", strDouble);
  StandIn tdh;
  ASSERT_TRUE(tdh.Loaded());
  EXPECT_EQ(nullptr, GetModuleHandleW(strDouble.c_str())) << "loaded with the stand-in";
  ULONG cbBuffer = 0;
  EXPECT_EQ(0x2345u, tdh(nullptr, &cbBuffer)) << "not handed to the platform's routine";
  HMODULE hDouble = GetModuleHandleW(strDouble.c_str());
  ASSERT_NE(nullptr, hDouble);
  volatile LONG *pCalls = (volatile LONG *)(void *)GetProcAddress(hDouble, "doubleCalls");
  ASSERT_NE(nullptr, pCalls);
  LONG cCalls = *pCalls;
  EXPECT_LE(1, cCalls);
  EXPECT_EQ(0x2345u, tdh(nullptr, &cbBuffer));
  EXPECT_EQ(cCalls + 1, *pCalls);
}

// ---- Lists while the registry is being edited ---------------------------------------------

// One registry write of the editor below: a provider's subkey made (with no name yet), given
// a name, or deleted.
struct Write {
  enum Kind { kCreate, kName, kDelete } kind;
  std::wstring guid;
  std::wstring name;
};

// A provider set as the editor left it after some of its writes: GUID text -> name.
typedef std::map<std::wstring, std::wstring> SetState;

// Edits a set of providers without end on a thread of its own, cycling through three changes
// with the pauses it is given between them (none when it is given none): a provider that sorts
// first added or removed, a provider in the middle removed or added back, and two providers
// renamed one after the other ("Gen-<g>"). It logs every registry write before it makes it and
// counts the writes made, so that a test can replay every state the set went through and tell
// which of them fell within a call.
class Editor {
 public:
  static std::wstring Guid(unsigned i) { return NumberedGuid(0xB1, i); }
  static std::wstring FirstGuid() { return NumberedGuid(0xB0, 1); }  // sorts before every Guid(i)

  // Providers 1 to cProviders; the middle one and two others, an eighth from either end, edited.
  Editor(ProviderSet &set, unsigned cProviders, std::vector<DWORD> pauses)
      : set_(set), pauses_(std::move(pauses)), kMiddle(cProviders / 2), kRenamedFirst(cProviders / 8),
        kRenamedSecond(cProviders - cProviders / 8) {
    for (unsigned i = 1; i <= cProviders; ++i) {
      bool bRenamed = i == kRenamedFirst || i == kRenamedSecond;
      initial_[Guid(i)] = bRenamed ? L"Gen-0" : L"Provider-" + std::to_wstring(i);
      bReady_ = set_.Add(Guid(i), initial_[Guid(i)], false) && bReady_;
    }
  }
  ~Editor() { Stop(); }
  bool Ready() const { return bReady_; }
  void Start() { hThread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr); }
  void Stop() {
    if (hThread_ == nullptr) return;
    InterlockedExchange(&lStop_, 1);
    WaitForSingleObject(hThread_, INFINITE);
    CloseHandle(hThread_);
    hThread_ = nullptr;
  }
  LONG WritesMade() const { return lMade_; }
  bool Failed() const { return bFailed_; }
  // After Stop: the set before any write, and the writes in the order they were made.
  const SetState &Initial() const { return initial_; }
  const std::vector<Write> &Log() const { return log_; }

 private:
  static DWORD WINAPI Run(void *lpEditor) {
    ((Editor *)lpEditor)->Loop();
    return 0;
  }
  void Make(Write::Kind kind, const std::wstring &strGuid, const std::wstring &strName = std::wstring()) {
    log_.push_back(Write{kind, strGuid, strName});
    const std::wstring strKey = set_.Root() + L"\\Publishers\\" + strGuid;
    HKEY hKey = nullptr;
    LONG lStatus = ERROR_SUCCESS;
    if (kind == Write::kDelete) {
      lStatus = RegDeleteKeyW(HKEY_CURRENT_USER, strKey.c_str());
    } else if (kind == Write::kCreate) {
      DWORD dwDisposition = 0;
      lStatus = RegCreateKeyExW(HKEY_CURRENT_USER, strKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                                &dwDisposition);
      if (lStatus == ERROR_SUCCESS && dwDisposition != REG_CREATED_NEW_KEY) lStatus = ERROR_ALREADY_EXISTS;
    } else if ((lStatus = RegOpenKeyExW(HKEY_CURRENT_USER, strKey.c_str(), 0, KEY_SET_VALUE, &hKey)) == ERROR_SUCCESS) {
      lStatus = RegSetValueExW(hKey, nullptr, 0, REG_SZ, (const BYTE *)strName.c_str(),
                               (DWORD)((strName.size() + 1) * sizeof(wchar_t)));
    }
    if (hKey != nullptr) RegCloseKey(hKey);
    InterlockedIncrement(&lMade_);
    if (lStatus != ERROR_SUCCESS) bFailed_ = true;
  }
  void Loop() {
    bool bFirst = false, bMiddle = true;
    unsigned generation = 0;
    for (unsigned k = 0; !lStop_; ++k) {
      switch (k % 3) {
        case 0:
          if (bFirst) {
            Make(Write::kDelete, FirstGuid());
          } else {
            Make(Write::kCreate, FirstGuid());
            Make(Write::kName, FirstGuid(), L"First");
          }
          bFirst = !bFirst;
          break;
        case 1:
          if (bMiddle) {
            Make(Write::kDelete, Guid(kMiddle));
          } else {
            Make(Write::kCreate, Guid(kMiddle));
            Make(Write::kName, Guid(kMiddle), L"Provider-" + std::to_wstring(kMiddle));
          }
          bMiddle = !bMiddle;
          break;
        case 2:
          ++generation;
          Make(Write::kName, Guid(kRenamedFirst), L"Gen-" + std::to_wstring(generation));
          Make(Write::kName, Guid(kRenamedSecond), L"Gen-" + std::to_wstring(generation));
          break;
      }
      if (!pauses_.empty()) Sleep(pauses_[k % pauses_.size()]);
    }
  }

  ProviderSet &set_;
  std::vector<DWORD> pauses_;
  const unsigned kMiddle, kRenamedFirst, kRenamedSecond;
  SetState initial_;
  std::vector<Write> log_;
  bool bReady_ = true;
  HANDLE hThread_ = nullptr;
  volatile LONG lStop_ = 0;
  volatile LONG lMade_ = 0;
  volatile bool bFailed_ = false;
};

void Apply(const Write &write, SetState &state) {
  if (write.kind == Write::kCreate) state.emplace(write.guid, std::wstring());
  if (write.kind == Write::kName) state[write.guid] = write.name;
  if (write.kind == Write::kDelete) state.erase(write.guid);
}

// The list holds exactly the providers of the state, in the registry's order (which sorts
// these GUID texts as std::wstring does), each with the name it had then.
bool ListsState(const std::vector<Listed> &listed, const SetState &state) {
  if (listed.size() != state.size()) return false;
  auto it = state.begin();
  for (const Listed &provider : listed) {
    if (provider.guid != it->first || provider.source != 0 || provider.name != it->second) return false;
    ++it;
  }
  return true;
}

// One list asked for while the editor ran: the editor's count of writes made before it began
// and after it ended, and what it answered.
struct EditedCall {
  LONG lBefore, lAfter;
  ULONGLONG ullMs;  // how long it took
  ULONG status;
  std::vector<Listed> listed;
};

// Asks for the list as a caller asks (the size, then the list, again while it grows).
EditedCall ListWhileEdited(const StandIn &tdh, const Editor &editor) {
  const ULONGLONG ullStart = GetTickCount64();
  EditedCall call{editor.WritesMade(), 0, 0, 0, {}};
  ULONG cbBuffer = 0;
  call.status = tdh(nullptr, &cbBuffer);
  std::vector<BYTE> buffer;
  for (int k = 0; call.status == ERROR_INSUFFICIENT_BUFFER && k < 20; ++k) {
    buffer.assign(cbBuffer, 0);
    call.status = tdh((PPROVIDER_ENUMERATION_INFO)buffer.data(), &cbBuffer);
  }
  call.lAfter = editor.WritesMade();
  call.ullMs = GetTickCount64() - ullStart;
  if (call.status == ERROR_SUCCESS) call.listed = RecordsOf(buffer);
  return call;
}

// Lists asked for while another thread keeps editing the registry, a few milliseconds apart
// (a registry call costs tens of microseconds under Wine, so that the set of 40 providers is
// read in about as long as a pause lasts): every call answers a list, and each list is a true
// snapshot: replaying the editor's writes, the list equals the set as it stood after some
// write made between the call's start and its end (a write under way at either end counting
// as made or not). A list torn by an edit (part of it read before, part after: the two renamed
// providers of generations that no write order gives, say, or the first provider there while
// the middle one is missing in a way no state had) equals no state; so does a list kept from
// before the call, or one that reused a name after it changed.
TEST(TdhStandIn, ListsAreSnapshotsOfARegistryBeingEdited) {
  ProviderSet set;
  Editor editor(set, 40, {3, 5, 8});
  ASSERT_TRUE(editor.Ready());
  StandIn tdh;
  editor.Start();
  // Until twenty calls overlapped a write, however the scheduler spaces the two threads out
  // (under load the editor may be held off for many calls), within a generous time.
  const unsigned kEditedWanted = 20;
  const ULONGLONG ullGiveUp = GetTickCount64() + 60000;
  std::vector<EditedCall> calls;
  unsigned cEdited = 0;  // calls during which a write was made
  for (int n = 0; cEdited < kEditedWanted && GetTickCount64() < ullGiveUp; ++n) {
    calls.push_back(ListWhileEdited(tdh, editor));
    if (calls.back().lAfter > calls.back().lBefore) ++cEdited;
    Sleep(n % 4);  // calls at every phase of the edits
  }
  editor.Stop();
  EXPECT_FALSE(editor.Failed()) << "an edit failed";

  std::vector<bool> snapshot(calls.size(), false);
  SetState state = editor.Initial();
  for (size_t made = 0;; ++made) {
    for (size_t n = 0; n < calls.size(); ++n) {
      // The call's moment lies after lBefore writes and no later than lAfter + 1.
      if ((LONG)made + 1 >= calls[n].lBefore && (LONG)made <= calls[n].lAfter + 1 && !snapshot[n])
        snapshot[n] = ListsState(calls[n].listed, state);
    }
    if (made == editor.Log().size()) break;
    Apply(editor.Log()[made], state);
  }
  for (size_t n = 0; n < calls.size(); ++n) {
    EXPECT_EQ((ULONG)ERROR_SUCCESS, calls[n].status) << "call " << n;
    EXPECT_TRUE(calls[n].status != ERROR_SUCCESS || snapshot[n])
        << "call " << n << " (" << calls[n].listed.size() << " providers, writes " << calls[n].lBefore << " to "
        << calls[n].lAfter << ") is no state of the set within the call";
  }
  ULONGLONG ullSlowest = 0;
  for (const EditedCall &call : calls) ullSlowest = std::max(ullSlowest, call.ullMs);
  std::printf("%u of %u calls had writes made during them, %u writes; the slowest call took %u ms\n", cEdited,
              (unsigned)calls.size(), (unsigned)editor.Log().size(), (unsigned)ullSlowest);
  EXPECT_EQ(kEditedWanted, cEdited) << "too few calls overlapped an edit to tell";
}

// A registry edited without a pause: no reading holds still, and the call gives up with
// ERROR_BUSY, the caller's buffer and size untouched. (A set of 600 providers takes longer to
// read than the editing thread is ever held off by the scheduler.)
TEST(TdhStandIn, GivesUpOnARegistryThatNeverHoldsStill) {
  ProviderSet set;
  Editor editor(set, 600, {});
  ASSERT_TRUE(editor.Ready());
  StandIn tdh;
  editor.Start();
  const ULONG cbGiven = 1 << 16;
  std::vector<BYTE> buffer(cbGiven, 0xCC);
  ULONG cbBuffer = cbGiven;
  ULONG status = tdh((PPROVIDER_ENUMERATION_INFO)buffer.data(), &cbBuffer);
  editor.Stop();
  std::printf("%u writes\n", (unsigned)editor.Log().size());
  EXPECT_EQ((ULONG)ERROR_BUSY, status);
  EXPECT_EQ(cbGiven, cbBuffer);
  EXPECT_EQ((ptrdiff_t)cbGiven, std::count(buffer.begin(), buffer.end(), (BYTE)0xCC)) << "bytes left untouched";
  EXPECT_FALSE(editor.Failed()) << "an edit failed";
}

}  // namespace
