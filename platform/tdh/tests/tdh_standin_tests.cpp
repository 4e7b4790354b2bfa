// The tdh stand-in, loaded from the build's folder and called through its export.
#include <windows.h>
#include <objbase.h>
#include <tdh.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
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
  EXPECT_STREQ(L"Grown provider 2",
               (const wchar_t *)(buffer.data() + pInfo->TraceProviderInfoArray[2].ProviderNameOffset));
  EXPECT_EQ(2, pInfo->TraceProviderInfoArray[2].ProviderGuid.Data4[7]);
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
