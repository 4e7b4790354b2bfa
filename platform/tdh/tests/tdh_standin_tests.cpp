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
#include <map>
#include <set>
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

TEST(TdhStandIn, KnobForcesAStatus) {
  ProviderSet set;
  struct { const wchar_t *knob; ULONG status; } cases[] = {
      {L"5", ERROR_ACCESS_DENIED}, {L"0x57", ERROR_INVALID_PARAMETER}, {L"1234", 1234}};
  for (const auto &c : cases) {
    ScopedEnvironment forced(L"TDHSTANDIN_STATUS", c.knob);
    StandIn tdh;
    ULONG cbBuffer = 0;
    EXPECT_EQ(c.status, tdh(nullptr, &cbBuffer)) << testkit::Narrow(c.knob);
    EXPECT_EQ(0u, cbBuffer);
  }
}

TEST(TdhStandIn, KnobAsksForALargerBuffer) {
  ProviderSet set;
  ScopedEnvironment need(L"TDHSTANDIN_NEED", L"0x7FFFFFF0");
  StandIn tdh;
  ULONG cbBuffer = 0;
  EXPECT_EQ((ULONG)ERROR_INSUFFICIENT_BUFFER, tdh(nullptr, &cbBuffer));
  EXPECT_EQ(0x7FFFFFF0u, cbBuffer);
}

TEST(TdhStandIn, KnobGrowsTheListBetweenCalls) {
  ProviderSet set;
  ASSERT_TRUE(set.Add(NumberedGuid(0xA3, 1), L"Base", true));
  ScopedEnvironment grow(L"TDHSTANDIN_GROW", L"2");
  StandIn tdh;
  std::vector<ULONG> sizes;
  std::vector<BYTE> buffer;
  ULONG cbBuffer = 0;
  ULONG status = tdh(nullptr, &cbBuffer);
  while (status == ERROR_INSUFFICIENT_BUFFER && sizes.size() < 10) {
    sizes.push_back(cbBuffer);
    buffer.resize(cbBuffer);
    status = tdh((PPROVIDER_ENUMERATION_INFO)buffer.data(), &cbBuffer);
  }
  ASSERT_EQ((ULONG)ERROR_SUCCESS, status);
  // Base alone, then one and two grown providers ("Grown provider 1" is 16 characters).
  EXPECT_EQ((std::vector<ULONG>{8 + 24 + 10, 8 + 48 + 10 + 34, 8 + 72 + 10 + 68}), sizes);
  auto *pInfo = (PPROVIDER_ENUMERATION_INFO)buffer.data();
  ASSERT_EQ(3u, pInfo->NumberOfProviders);
  // The array is declared with one entry and holds NumberOfProviders.
  const TRACE_PROVIDER_INFO *pProviders = pInfo->TraceProviderInfoArray;
  EXPECT_STREQ(L"Grown provider 2", (const wchar_t *)(buffer.data() + pProviders[2].ProviderNameOffset));
  EXPECT_EQ(2, pProviders[2].ProviderGuid.Data4[7]);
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

// A listing asked for while the loader lock is held (from a DllMain, where no new thread can
// start), as the first call of the stand-in: it must still return, whole. A listing that
// hangs fails the test after a minute and ends the process, since a thread stuck with the
// loader lock would keep it from ending.
TEST(TdhStandIn, ListsFromADllMain) {
  ProviderSet set;
  for (unsigned i = 0; i < 1100; ++i) ASSERT_TRUE(set.Add(NumberedGuid(0xA8, i), L"P" + std::to_wstring(i), false));
  struct Load {
    static DWORD WINAPI Run(void *) {
      return LoadLibraryW(testkit::BinFile(L"tdh_loader_lock_probe.dll").c_str()) != nullptr;
    }
  };
  HANDLE hThread = CreateThread(nullptr, 0, Load::Run, nullptr, 0, nullptr);
  ASSERT_NE(nullptr, hThread);
  if (WaitForSingleObject(hThread, 60000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the listing from a DllMain did not return within a minute";
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 1);
  }
  DWORD dwLoaded = 0;
  GetExitCodeThread(hThread, &dwLoaded);
  CloseHandle(hThread);
  ASSERT_EQ(1u, dwLoaded);
  HMODULE hProbe = GetModuleHandleW(L"tdh_loader_lock_probe.dll");
  ASSERT_NE(nullptr, hProbe);
  EXPECT_EQ((ULONG)ERROR_SUCCESS, *(ULONG *)(void *)GetProcAddress(hProbe, "probeStatus"));
  EXPECT_EQ(1100u, *(ULONG *)(void *)GetProcAddress(hProbe, "probeProviders"));
  FreeLibrary(hProbe);
}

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
  ScopedEnvironment status(L"TDHSTANDIN_STATUS", L"5"), need(L"TDHSTANDIN_NEED", L"0x7FFFFFF0"),
      grow(L"TDHSTANDIN_GROW", L"2"), cache(L"TDHSTANDIN_CACHE", L"0"), platform(L"TDHSTANDIN_PLATFORM", strDouble);

  StandIn tdh(InstalledBuild());
  ULONG cbBuffer = 0;
  ASSERT_EQ((ULONG)ERROR_INSUFFICIENT_BUFFER, tdh(nullptr, &cbBuffer));
  ASSERT_LT(cbBuffer, 0x7FFFFFF0u);
  for (int k = 0; k < 2; ++k) {  // the list would grow on the second call
    auto listed = ListProviders(tdh);
    EXPECT_NE(nullptr, Find(listed, strGuid)) << "the registered publisher is not listed";
    EXPECT_EQ(nullptr, Find(listed, NumberedGuid(0xA9, 2))) << "the private root was read";
    for (const Listed &provider : listed) EXPECT_EQ(std::wstring::npos, provider.name.find(L"Grown provider"));
  }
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

// Edits a set of providers without end on a thread of its own, cycling through three changes
// with pauses of 1 to 120 ms between them (or none): a provider that sorts first added or
// removed, a provider in the middle removed or added back, and two providers renamed one after
// the other ("Gen-<g>", the first one first).
class Editor {
 public:
  static const unsigned kProviders = 300;
  static std::wstring Guid(unsigned i) { return NumberedGuid(0xB1, i); }
  static std::wstring NameOf(unsigned i) { return L"Provider-" + std::to_wstring(i); }
  static std::wstring FirstGuid() { return NumberedGuid(0xB0, 1); }  // sorts before every Guid(i)
  static const unsigned kMiddle = 150, kRenamedFirst = 40, kRenamedSecond = 260;

  enum Pace { kWithPauses, kWithoutPause };
  Editor(ProviderSet &set, Pace pace) : set_(set), pace_(pace) {
    for (unsigned i = 1; i <= kProviders; ++i) {
      bool bRenamed = i == kRenamedFirst || i == kRenamedSecond;
      bReady_ = set_.Add(Guid(i), bRenamed ? L"Gen-0" : NameOf(i), false) && bReady_;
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
  unsigned Edits() const { return cEdits_; }
  bool Failed() const { return bFailed_; }

 private:
  static DWORD WINAPI Run(void *lpEditor) {
    ((Editor *)lpEditor)->Loop();
    return 0;
  }
  void Remove(const std::wstring &strGuid) {
    if (RegDeleteKeyW(HKEY_CURRENT_USER, (set_.Root() + L"\\Publishers\\" + strGuid).c_str()) != ERROR_SUCCESS)
      bFailed_ = true;
  }
  void Add(const std::wstring &strGuid, const std::wstring &strName) {
    if (!set_.Add(strGuid, strName, false)) bFailed_ = true;
  }
  void Loop() {
    const DWORD pauses[] = {1, 5, 120, 1, 20, 60};  // the renames, a long pause after them
    bool bFirst = false, bMiddle = true;
    unsigned generation = 0;
    for (unsigned k = 0; !lStop_; ++k) {
      switch (k % 3) {
        case 0:
          bFirst ? Remove(FirstGuid()) : Add(FirstGuid(), L"First");
          bFirst = !bFirst;
          break;
        case 1:
          bMiddle ? Remove(Guid(kMiddle)) : Add(Guid(kMiddle), NameOf(kMiddle));
          bMiddle = !bMiddle;
          break;
        case 2:
          ++generation;
          Add(Guid(kRenamedFirst), L"Gen-" + std::to_wstring(generation));
          Add(Guid(kRenamedSecond), L"Gen-" + std::to_wstring(generation));
          break;
      }
      ++cEdits_;
      if (pace_ == kWithPauses) Sleep(pauses[k % ARRAYSIZE(pauses)]);
    }
  }

  ProviderSet &set_;
  Pace pace_;
  bool bReady_ = true;
  HANDLE hThread_ = nullptr;
  volatile LONG lStop_ = 0;
  volatile unsigned cEdits_ = 0;
  volatile bool bFailed_ = false;
};

// What is wrong with a list as a state of the editor's set; empty when it is one of them:
// every provider once, in the registry's order, with the name it was given, none missing but
// the middle one, and the second renamed provider no newer than the first.
std::string WhatIsTorn(const std::vector<Listed> &listed) {
  std::set<std::wstring> seen;
  long genFirst = -1, genSecond = -1;
  for (size_t i = 0; i < listed.size(); ++i) {
    const Listed &provider = listed[i];
    std::string where = "entry " + std::to_string(i) + " " + testkit::Narrow(provider.guid) + ": ";
    if (!seen.insert(provider.guid).second) return where + "listed twice";
    if (i > 0 && !(listed[i - 1].guid < provider.guid)) return where + "out of the registry's order";
    if (provider.name.empty()) return where + "an empty name";
    if (provider.guid == Editor::FirstGuid()) {
      if (provider.name != L"First") return where + "another name";
      continue;
    }
    bool bKnown = false;
    for (unsigned k = 1; k <= Editor::kProviders && !bKnown; ++k) {
      if (provider.guid != Editor::Guid(k)) continue;
      bKnown = true;
      if (k == Editor::kRenamedFirst || k == Editor::kRenamedSecond) {
        if (provider.name.compare(0, 4, L"Gen-") != 0) return where + "not a generation";
        (k == Editor::kRenamedFirst ? genFirst : genSecond) = std::stol(provider.name.substr(4));
      } else if (provider.name != Editor::NameOf(k)) {
        return where + "another name";
      }
    }
    if (!bKnown) return where + "never registered";
  }
  for (unsigned k = 1; k <= Editor::kProviders; ++k)
    if (k != Editor::kMiddle && !seen.count(Editor::Guid(k))) return testkit::Narrow(Editor::Guid(k)) + " missing";
  if (genFirst < 0 || genSecond < 0) return "a renamed provider missing";
  if (genSecond > genFirst || genSecond + 1 < genFirst)
    return "renamed to generations " + std::to_string(genFirst) + " and " + std::to_string(genSecond);
  return std::string();
}

// Lists asked for as a caller asks (the size, then the list, again while it grows) while
// another thread edits the registry: each list is one state the registry was in, or the call
// says the registry would not hold still (ERROR_BUSY); never a list torn by the edits.
TEST(TdhStandIn, ListsAreSnapshotsOfARegistryBeingEdited) {
  ProviderSet set;
  Editor editor(set, Editor::kWithPauses);
  ASSERT_TRUE(editor.Ready());
  StandIn tdh;
  editor.Start();
  unsigned cWhole = 0, cBusy = 0, cTorn = 0;
  for (int n = 0; n < 40; ++n) {
    ULONG cbBuffer = 0;
    ULONG status = tdh(nullptr, &cbBuffer);
    std::vector<BYTE> buffer;
    for (int k = 0; status == ERROR_INSUFFICIENT_BUFFER && k < 20; ++k) {
      buffer.assign(cbBuffer, 0);
      status = tdh((PPROVIDER_ENUMERATION_INFO)buffer.data(), &cbBuffer);
    }
    if (status == ERROR_BUSY) {
      ++cBusy;
      continue;
    }
    ASSERT_EQ((ULONG)ERROR_SUCCESS, status) << "listing " << n;
    std::string strTorn = WhatIsTorn(RecordsOf(buffer));
    if (strTorn.empty()) {
      ++cWhole;
    } else if (cTorn++ < 5) {
      ADD_FAILURE() << "listing " << n << " is torn: " << strTorn;
    }
  }
  editor.Stop();
  std::printf("%u whole lists, %u busy, %u torn, %u edits\n", cWhole, cBusy, cTorn, editor.Edits());
  EXPECT_FALSE(editor.Failed()) << "an edit failed";
  EXPECT_EQ(0u, cTorn);
  EXPECT_LE(4u, cWhole) << "too few lists to tell";
  EXPECT_LE(24u, editor.Edits()) << "too few edits to tell";
}

// A registry edited without a pause: no reading holds still, and after a few the call gives
// up with ERROR_BUSY, the caller's buffer and size untouched.
TEST(TdhStandIn, GivesUpOnARegistryThatNeverHoldsStill) {
  ProviderSet set;
  Editor editor(set, Editor::kWithoutPause);
  ASSERT_TRUE(editor.Ready());
  StandIn tdh;
  editor.Start();
  const ULONG cbGiven = 1 << 16;
  std::vector<BYTE> buffer(cbGiven, 0xCC);
  ULONG cbBuffer = cbGiven;
  ULONG status = tdh((PPROVIDER_ENUMERATION_INFO)buffer.data(), &cbBuffer);
  editor.Stop();
  std::printf("%u edits\n", editor.Edits());
  EXPECT_EQ((ULONG)ERROR_BUSY, status);
  EXPECT_EQ(cbGiven, cbBuffer);
  EXPECT_EQ((ptrdiff_t)cbGiven, std::count(buffer.begin(), buffer.end(), (BYTE)0xCC)) << "bytes left untouched";
  EXPECT_FALSE(editor.Failed()) << "an edit failed";
}

}  // namespace
