// Provenum, the built program, run under Wine against provider sets of the tdh stand-in.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "provider_fixture.h"
#include "testkit/child_process.h"
#include "testkit/testkit.h"

namespace {

using tdhfixture::NumberedGuid;
using tdhfixture::ProviderSet;
using tdhfixture::ScopedEnvironment;

const std::wstring &Program() {
  static const std::wstring path = testkit::BinFile(L"Provenum.exe");
  return path;
}

struct Listing {
  DWORD exitCode = 0;
  std::string middle;  // everything between text 101 and text 102
};

// Runs the program and checks texts 101 and 102 around whatever it printed in between.
Listing RunProvenum(const std::wstring &program = Program()) {
  testkit::ChildRun run = testkit::RunChild(L"\"" + program + L"\"", 120000);
  Listing listing;
  EXPECT_TRUE(run.started && run.finished) << "error " << run.lastError;
  EXPECT_EQ("", run.errors);
  listing.exitCode = run.exitCode;
  std::string output = testkit::WithoutCarriageReturns(run.output);
  static const std::regex started(
      "Provenum started [A-Z][a-z]+day, [A-Z][a-z]+ \\d{1,2}, \\d{4} \\d{2}:\\d{2}:\\d{2}\n\n");
  static const std::string done = "\nProvenum done!\n\n<*>\n";
  size_t cbStarted = output.find("\n\n");
  bool bFramed = cbStarted != std::string::npos && output.size() >= cbStarted + 2 + done.size() &&
                 std::regex_match(output.substr(0, cbStarted + 2), started) &&
                 output.compare(output.size() - done.size(), done.size(), done) == 0;
  EXPECT_TRUE(bFramed) << output.substr(0, 400);
  if (bFramed) listing.middle = output.substr(cbStarted + 2, output.size() - done.size() - cbStarted - 2);
  return listing;
}

// The provider texts of a listing, each "Provider name: ..." up to the next one.
std::vector<std::string> ProviderBlocks(const std::string &middle) {
  std::vector<std::string> blocks;
  const std::string mark = "Provider name: ";
  for (size_t at = middle.find(mark); at != std::string::npos;) {
    size_t next = middle.find(mark, at + mark.size());
    blocks.push_back(middle.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return blocks;
}

std::string ProviderText(const std::string &name, const std::wstring &guid, bool bMof) {
  return "Provider name: " + name + "\nProvider GUID: " + testkit::Narrow(guid) + "\nSource: " +
         (bMof ? "WMI MOF class" : "XML manifest") + "\n\n";
}

std::string Summary(unsigned total, unsigned mof, unsigned manifest) {
  return "\nThere are " + std::to_string(total) + " registered providers; " + std::to_string(mof) +
         " are registered via MOF class and\n" + std::to_string(manifest) + " are registered via a manifest.\n";
}

TEST(ProvenumFile, BindsItsImportsAtLoad) {
  EXPECT_EQ((std::vector<std::string>{"_NMPL_FormatCurrentTime@8", "_NMPL_GetUnicodeStringPointer@12",
                                      "_NMPL_ProgramIDFromArgV_StdCall@4"}),
            testkit::ImportedNames(Program(), "Nameplate32.dll"));
  EXPECT_EQ((std::vector<std::string>{"TdhEnumerateProviders"}), testkit::ImportedNames(Program(), "tdh.dll"));
  EXPECT_EQ((std::vector<std::string>{"CoTaskMemFree", "StringFromCLSID"}),
            testkit::ImportedNames(Program(), "ole32.dll"));
}

TEST(Provenum, NoProvidersGivesZeroCounts) {
  ProviderSet set;
  Listing listing = RunProvenum();
  EXPECT_EQ(0u, listing.exitCode);
  EXPECT_EQ(Summary(0, 0, 0), listing.middle);
}

TEST(Provenum, ListsMofAndManifestProvidersWithTheirSources) {
  ProviderSet set;
  struct { std::wstring guid; const char *name; bool mof; } providers[] = {
      {NumberedGuid(0xB1, 1), "Manifest-One", false},
      {NumberedGuid(0xB1, 2), "Manifest-Two", false},
      {NumberedGuid(0xB1, 0xABCDEF), "Mof-One", true},
  };
  std::string expected;
  for (const auto &p : providers) {
    ASSERT_TRUE(set.Add(p.guid, testkit::Widen(p.name), p.mof));
    expected += ProviderText(p.name, p.guid, p.mof);
  }
  Listing listing = RunProvenum();
  EXPECT_EQ(0u, listing.exitCode);
  EXPECT_EQ(expected + Summary(3, 1, 2), listing.middle);
}

// Far more than a first guess of any buffer size: the list arrives complete.
TEST(Provenum, ListsFifteenHundredProviders) {
  ProviderSet set;
  for (unsigned i = 0; i < 1500; ++i)
    ASSERT_TRUE(set.Add(NumberedGuid(0xB2, i), L"Provider-" + std::to_wstring(i), i % 3 == 0));
  Listing listing = RunProvenum();
  EXPECT_EQ(0u, listing.exitCode);
  static const std::regex block(
      "Provider name: Provider-(\\d+)\nProvider GUID: \\{000000B2-0000-4000-8000-([0-9A-F]{12})\\}\n"
      "Source: (WMI MOF class|XML manifest)\n\n");
  auto blocks = ProviderBlocks(listing.middle);
  ASSERT_EQ(1500u, blocks.size());
  std::string last = blocks.back();
  size_t summaryAt = last.find("\nThere are ");
  ASSERT_NE(std::string::npos, summaryAt);
  EXPECT_EQ(Summary(1500, 500, 1000), last.substr(summaryAt));
  blocks.back() = last.substr(0, summaryAt);
  std::vector<bool> seen(1500, false);
  for (const std::string &text : blocks) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, block)) << text;
    unsigned number = std::stoul(match[1].str());
    ASSERT_LT(number, 1500u);
    EXPECT_EQ(number, std::stoul(match[2].str(), nullptr, 16));
    EXPECT_EQ(number % 3 == 0, match[3].str() == "WMI MOF class") << number;
    EXPECT_FALSE(seen[number]) << number << " listed twice";
    seen[number] = true;
  }
}

TEST(Provenum, FollowsAListThatGrowsBetweenCalls) {
  ProviderSet set;
  ASSERT_TRUE(set.Add(NumberedGuid(0xB3, 1), L"Base", true));
  ScopedEnvironment grow(L"TDHSTANDIN_GROW", L"3");
  Listing listing = RunProvenum();
  EXPECT_EQ(0u, listing.exitCode);
  std::string expected = ProviderText("Base", NumberedGuid(0xB3, 1), true);
  for (int k = 1; k <= 3; ++k)
    expected += ProviderText("Grown provider " + std::to_string(k),
                             L"{00000000-0000-0000-0000-00000000000" + std::to_wstring(k) + L"}", false);
  EXPECT_EQ(expected + Summary(4, 1, 3), listing.middle);
}

// Without the format-strings library there is no time stamp: the banner says so plainly.
TEST(Provenum, ShowsAPlaceholderWhenNoTimeStampCanBeMade) {
  const std::wstring dir = testkit::BinFile(L"provenum-no-templates");
  CreateDirectoryW(dir.c_str(), nullptr);
  for (const wchar_t *lpszFile : {L"Provenum.exe", L"Nameplate32.dll", L"Chronale.dll", L"Basekit.dll",
                                  L"Basekit32.dll", L"Reclaimer32.dll", L"Twinery1.dll", L"tdh.dll"})
    ASSERT_TRUE(CopyFileW(testkit::BinFile(lpszFile).c_str(), (dir + L"\\" + lpszFile).c_str(), FALSE))
        << testkit::Narrow(lpszFile);
  ProviderSet set;
  testkit::ChildRun run = testkit::RunChild(L"\"" + dir + L"\\Provenum.exe\"", 60000);
  std::string output = testkit::WithoutCarriageReturns(run.output);
  EXPECT_EQ(0u, run.exitCode);
  EXPECT_NE(std::string::npos, output.find("Provenum started (time not available)\n\n")) << output;
  EXPECT_NE(std::string::npos, output.find(Summary(0, 0, 0) + "\nProvenum done!\n\n<*>\n")) << output;
}

TEST(Provenum, FailuresEndWithTheirTextAndExitCode) {
  ProviderSet set;
  ASSERT_TRUE(set.Add(NumberedGuid(0xB4, 1), L"Never-Listed", false));
  struct { const wchar_t *knob; const wchar_t *value; DWORD exitCode; std::string text; } cases[] = {
      {L"TDHSTANDIN_STATUS", L"1168", 1168, "TdhEnumerateProviders failed with 1168.\n"},
      {L"TDHSTANDIN_STATUS", L"5", 5, "TdhEnumerateProviders failed with 5.\n"},
      // The list asks for more than the allocator gives: the growth stops with status 122.
      {L"TDHSTANDIN_NEED", L"0xFFFFFF00", 122, "Allocation failed (size=4294967040).\n"},
  };
  for (const auto &c : cases) {
    ScopedEnvironment knob(c.knob, c.value);
    Listing listing = RunProvenum();
    EXPECT_EQ(c.exitCode, listing.exitCode) << testkit::Narrow(c.value);
    EXPECT_EQ(c.text, listing.middle);
  }
}

// A copy of the program in a folder of its own whose tdh.dll is the scripted test double
// (fake_tdh.dll): it answers the sizes that FAKETDH_SIZES lists and reports on standard
// error a request of 0 bytes, a block released twice or never.
std::wstring ProgramBesideFakeTdh() {
  const std::wstring dir = testkit::BinFile(L"provenum-fake-tdh");
  CreateDirectoryW(dir.c_str(), nullptr);
  for (const wchar_t *lpszFile : {L"Provenum.exe", L"Nameplate32.dll", L"Chronale.dll", L"Basekit.dll",
                                  L"Basekit32.dll", L"Reclaimer32.dll", L"Twinery1.dll",
                                  L"ReformatSysDate_P6C_FormatStrings.dll"})
    EXPECT_TRUE(CopyFileW(testkit::BinFile(lpszFile).c_str(), (dir + L"\\" + lpszFile).c_str(), FALSE))
        << testkit::Narrow(lpszFile);
  EXPECT_TRUE(CopyFileW(testkit::BinFile(L"fake_tdh.dll").c_str(), (dir + L"\\tdh.dll").c_str(), FALSE));
  return dir + L"\\Provenum.exe";
}

// A size that no list can have (less than the list's 8-byte header) is refused like a failed
// allocation, before the allocator sees it: realloc of 0 bytes would release the block.
TEST(Provenum, RefusesASizeNoListCanHaveAndReleasesTheBlockOnce) {
  const std::wstring program = ProgramBesideFakeTdh();
  struct { const wchar_t *sizes; DWORD exitCode; std::string middle; } cases[] = {
      {L"16,0", 122, "Allocation failed (size=0).\n"},
      {L"0", 122, "Allocation failed (size=0).\n"},
      {L"16,7", 122, "Allocation failed (size=7).\n"},
      {L"16,8", 0, Summary(0, 0, 0)},  // the bare header of an empty list
  };
  for (const auto &c : cases) {
    ScopedEnvironment script(L"FAKETDH_SIZES", c.sizes);
    testkit::ChildRun run = testkit::RunChild(L"\"" + program + L"\"", 60000);
    ASSERT_TRUE(run.started && run.finished) << run.lastError;
    std::string output = testkit::WithoutCarriageReturns(run.output);
    EXPECT_EQ(c.exitCode, run.exitCode) << testkit::Narrow(c.sizes);
    EXPECT_EQ("", run.errors) << testkit::Narrow(c.sizes);
    EXPECT_NE(std::string::npos, output.find("\n\n" + c.middle + "\nProvenum done!\n\n<*>\n"))
        << testkit::Narrow(c.sizes) << ": " << output;
  }
}

// A name of a million UTF-16 units, surrogate pairs among them, arrives whole, and so does
// everything after it.
TEST(Provenum, AMillionCharacterNameArrivesWhole) {
  ProviderSet set;
  std::wstring name;
  for (int i = 0; i < 333333; ++i) name += L"\u540d\U0001D11E";
  name += L"Z";
  ASSERT_EQ(1000000u, name.size());
  ASSERT_TRUE(set.Add(NumberedGuid(0xB5, 1), name, false));
  Listing listing = RunProvenum();
  EXPECT_EQ(0u, listing.exitCode);
  EXPECT_TRUE(listing.middle == ProviderText(testkit::Narrow(name), NumberedGuid(0xB5, 1), false) + Summary(1, 0, 1))
      << listing.middle.size() << " bytes: " << listing.middle.substr(0, 80);
}

}  // namespace
