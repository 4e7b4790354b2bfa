// The tdh stand-in, loaded from the build's folder and called through its export.
#include <windows.h>
#include <objbase.h>
#include <tdh.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

#include "provider_fixture.h"
#include "testkit/testkit.h"

namespace {

using tdhfixture::NumberedGuid;
using tdhfixture::ProviderSet;
using tdhfixture::ScopedEnvironment;

typedef ULONG(__stdcall *EnumerateFn)(PPROVIDER_ENUMERATION_INFO, ULONG *);

EnumerateFn Enumerate() {
  static HMODULE hTdh = LoadLibraryW(testkit::BinFile(L"tdh.dll").c_str());
  return hTdh ? (EnumerateFn)(void *)GetProcAddress(hTdh, "TdhEnumerateProviders") : nullptr;
}

struct Listed {
  std::wstring guid;
  ULONG source;
  std::wstring name;
};

// Asks for the size, then for the list; checks that every name lies inside the buffer,
// after the records, NUL-terminated.
std::vector<Listed> ListProviders(ULONG *lpcbBuffer = nullptr) {
  std::vector<Listed> listed;
  ULONG cbBuffer = 0;
  ULONG status = Enumerate()(nullptr, &cbBuffer);
  EXPECT_EQ((ULONG)ERROR_INSUFFICIENT_BUFFER, status);
  std::vector<BYTE> buffer(cbBuffer);
  auto *pInfo = (PPROVIDER_ENUMERATION_INFO)buffer.data();
  status = Enumerate()(pInfo, &cbBuffer);
  EXPECT_EQ((ULONG)ERROR_SUCCESS, status);
  if (status != ERROR_SUCCESS) return listed;
  if (lpcbBuffer) *lpcbBuffer = cbBuffer;
  ULONG cbRecords = offsetof(PROVIDER_ENUMERATION_INFO, TraceProviderInfoArray) +
                    pInfo->NumberOfProviders * sizeof(TRACE_PROVIDER_INFO);
  EXPECT_LE(cbRecords, cbBuffer);
  for (ULONG i = 0; i < pInfo->NumberOfProviders; ++i) {
    const TRACE_PROVIDER_INFO &record = pInfo->TraceProviderInfoArray[i];
    EXPECT_GE(record.ProviderNameOffset, cbRecords);
    EXPECT_LT(record.ProviderNameOffset, cbBuffer);
    EXPECT_EQ(0u, record.ProviderNameOffset % 2);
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

TEST(TdhStandIn, ExportsTheRoutineUnderThePlatformsName) {
  auto exports = testkit::ReadExports(testkit::BinFile(L"tdh.dll"));
  EXPECT_EQ((std::vector<testkit::Export>{{1, "TdhEnumerateProviders"}}), exports);
  ASSERT_NE(nullptr, Enumerate());
}

TEST(TdhStandIn, EmptySetNeedsTheHeaderOnly) {
  ProviderSet set;
  ULONG cbBuffer = 0;
  EXPECT_EQ((ULONG)ERROR_INSUFFICIENT_BUFFER, Enumerate()(nullptr, &cbBuffer));
  EXPECT_EQ(8u, cbBuffer);
  PROVIDER_ENUMERATION_INFO info;
  std::memset(&info, 0xCC, sizeof info);
  EXPECT_EQ((ULONG)ERROR_SUCCESS, Enumerate()(&info, &cbBuffer));
  EXPECT_EQ(0u, info.NumberOfProviders);
}

TEST(TdhStandIn, FillsRecordsAndNamesInThePlatformLayout) {
  ProviderSet set;
  ASSERT_TRUE(set.Add(NumberedGuid(0xA1, 1), L"Alpha-Manifest", false));
  ASSERT_TRUE(set.Add(NumberedGuid(0xA1, 2), L"", false));
  ASSERT_TRUE(set.Add(NumberedGuid(0xA1, 3), L"Gamma-Mof", true));
  ASSERT_TRUE(set.Add(L"not-a-guid", L"Skipped", true));

  ULONG cbBuffer = 0;
  auto listed = ListProviders(&cbBuffer);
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

  std::vector<BYTE> buffer(cbNeeded, 0xCC);
  ULONG cbBuffer = cbNeeded - 1;
  EXPECT_EQ((ULONG)ERROR_INSUFFICIENT_BUFFER, Enumerate()((PPROVIDER_ENUMERATION_INFO)buffer.data(), &cbBuffer));
  EXPECT_EQ(cbNeeded, cbBuffer);
  EXPECT_EQ(std::vector<BYTE>(cbNeeded, 0xCC), buffer) << "a refused buffer is left alone";

  cbBuffer = 100;
  EXPECT_EQ((ULONG)ERROR_INVALID_PARAMETER, Enumerate()(nullptr, &cbBuffer));
  EXPECT_EQ((ULONG)ERROR_INVALID_PARAMETER, Enumerate()((PPROVIDER_ENUMERATION_INFO)buffer.data(), nullptr));
}

TEST(TdhStandIn, KnobForcesAStatus) {
  ProviderSet set;
  struct { const wchar_t *knob; ULONG status; } cases[] = {
      {L"5", ERROR_ACCESS_DENIED}, {L"0x57", ERROR_INVALID_PARAMETER}, {L"1234", 1234}};
  for (const auto &c : cases) {
    ScopedEnvironment forced(L"TDHSTANDIN_STATUS", c.knob);
    ULONG cbBuffer = 0;
    EXPECT_EQ(c.status, Enumerate()(nullptr, &cbBuffer)) << testkit::Narrow(c.knob);
    EXPECT_EQ(0u, cbBuffer);
  }
}

TEST(TdhStandIn, KnobAsksForALargerBuffer) {
  ProviderSet set;
  ScopedEnvironment need(L"TDHSTANDIN_NEED", L"0x7FFFFFF0");
  ULONG cbBuffer = 0;
  EXPECT_EQ((ULONG)ERROR_INSUFFICIENT_BUFFER, Enumerate()(nullptr, &cbBuffer));
  EXPECT_EQ(0x7FFFFFF0u, cbBuffer);
}

TEST(TdhStandIn, KnobGrowsTheListBetweenCalls) {
  ProviderSet set;
  ASSERT_TRUE(set.Add(NumberedGuid(0xA3, 1), L"Base", true));
  ScopedEnvironment grow(L"TDHSTANDIN_GROW", L"2");
  std::vector<ULONG> sizes;
  std::vector<BYTE> buffer;
  ULONG cbBuffer = 0;
  ULONG status = Enumerate()(nullptr, &cbBuffer);
  while (status == ERROR_INSUFFICIENT_BUFFER && sizes.size() < 10) {
    sizes.push_back(cbBuffer);
    buffer.resize(cbBuffer);
    status = Enumerate()((PPROVIDER_ENUMERATION_INFO)buffer.data(), &cbBuffer);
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

// The whole answer of a sizing call followed by a filling call: the bytes the caller gets.
std::vector<BYTE> ListingBytes() {
  ULONG cbBuffer = 0;
  EXPECT_EQ((ULONG)ERROR_INSUFFICIENT_BUFFER, Enumerate()(nullptr, &cbBuffer));
  std::vector<BYTE> buffer(cbBuffer);
  EXPECT_EQ((ULONG)ERROR_SUCCESS, Enumerate()((PPROVIDER_ENUMERATION_INFO)buffer.data(), &cbBuffer));
  return buffer;
}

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
  auto listed = ListProviders();
  ASSERT_EQ(ARRAYSIZE(cases), listed.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(NumberedGuid(0xA5, (unsigned)i), listed[i].guid) << i;
    EXPECT_EQ(cases[i].name, listed[i].name) << "case " << i;
  }
  std::vector<BYTE> kept = ListingBytes();
  ScopedEnvironment uncached(L"TDHSTANDIN_CACHE", L"0");
  EXPECT_EQ(ListingBytes(), kept) << "the list read afresh on every call differs";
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

// A key of many providers is read in shares, side by side: the list must still hold every
// provider once, in the registry's order, with its own name, whatever share it fell in. Each
// set holds names longer than any before them and subkeys that are no GUIDs, spread over it.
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

    auto listed = ListProviders();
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
// start) of a key large enough to be read in shares: it must still return, whole. A listing
// that hangs fails the test after a minute and ends the process, since a thread stuck with
// the loader lock would keep it from ending.
TEST(TdhStandIn, ListsAKeyReadInSharesFromADllMain) {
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

    ULONG cbBuffer = 0;
    ASSERT_EQ((ULONG)ERROR_INSUFFICIENT_BUFFER, Enumerate()(nullptr, &cbBuffer));
    MakeChange(set, c.change);
    std::vector<BYTE> buffer(cbBuffer + 64, 0xCC);
    ULONG cbGiven = cbBuffer;
    ULONG status = Enumerate()((PPROVIDER_ENUMERATION_INFO)buffer.data(), &cbGiven);
    EXPECT_EQ(c.status, status);

    std::vector<BYTE> fresh;
    {
      ScopedEnvironment uncached(L"TDHSTANDIN_CACHE", L"0");
      fresh = ListingBytes();
    }
    if (status == ERROR_SUCCESS) {
      EXPECT_EQ(cbBuffer, cbGiven) << "a filled buffer keeps its size";
      EXPECT_EQ(fresh, std::vector<BYTE>(buffer.begin(), buffer.begin() + fresh.size()));
    } else {
      EXPECT_EQ(fresh.size(), cbGiven) << "the size of the grown list";
      EXPECT_EQ(fresh, ListingBytes()) << "the grown list, asked for again";
    }
  }
}

// Without a private root the stand-in reads where the platform records installed manifests.
TEST(TdhStandIn, ReadsManifestProvidersFromThePublishersKey) {
  const std::wstring strGuid = NumberedGuid(0xA4000000 | GetCurrentProcessId(), 7);
  const std::wstring strKey =
      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WINEVT\\Publishers\\" + strGuid;
  HKEY hKey = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &hKey, nullptr));
  const wchar_t wszName[] = L"Installed-Publisher";
  RegSetValueExW(hKey, nullptr, 0, REG_SZ, (const BYTE *)wszName, sizeof wszName);
  RegCloseKey(hKey);

  auto listed = ListProviders();
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, strKey.c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, strKey.c_str());

  bool bFound = false;
  for (const auto &provider : listed) {
    if (provider.guid != strGuid) continue;
    bFound = true;
    EXPECT_EQ(0u, provider.source);
    EXPECT_EQ(L"Installed-Publisher", provider.name);
  }
  EXPECT_TRUE(bFound) << "the registered publisher is not listed";
}

}  // namespace
