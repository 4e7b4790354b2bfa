// Provenum, the built program, run under Wine against provider sets of the tdh stand-in.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "formatstrings.h"
#include "provider_fixture.h"
#include "string_library.h"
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

// Without the format-strings library, or with one whose banner block states a size past the
// end of its file, there is no time stamp: the banner says so plainly and the run goes on (a
// damaged template is reported on standard error).
TEST(Provenum, ShowsAPlaceholderWhenNoTimeStampCanBeMade) {
  std::vector<WORD> overrunning(20, L'x');
  overrunning[0] = 0x7FFF;
  struct { const wchar_t *folder; bool fDamagedLibrary; } cases[] = {
      {L"provenum-no-templates", false},
      {L"provenum-damaged-templates", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testkit::Narrow(c.folder));
    const std::wstring dir = testkit::BinFile(c.folder);
    CreateDirectoryW(dir.c_str(), nullptr);
    for (const wchar_t *lpszFile : {L"Provenum.exe", L"Nameplate32.dll", L"Chronale.dll", L"Basekit.dll",
                                    L"Basekit32.dll", L"Reclaimer32.dll", L"Twinery1.dll", L"tdh.dll"})
      ASSERT_TRUE(CopyFileW(testkit::BinFile(lpszFile).c_str(), (dir + L"\\" + lpszFile).c_str(), FALSE))
          << testkit::Narrow(lpszFile);
    if (c.fDamagedLibrary) {
      ASSERT_TRUE(stringlib::Write(dir + L"\\" + testkit::Widen(FORMATSTRINGS_FILE_NAME),
                                   {{{1, 0x409, overrunning, 0x100000}}}))
          << GetLastError();
    }
    ProviderSet set;
    testkit::ChildRun run = testkit::RunChild(L"\"" + dir + L"\\Provenum.exe\"", 60000);
    std::string output = testkit::WithoutCarriageReturns(run.output);
    EXPECT_EQ(0u, run.exitCode) << std::hex << run.exitCode;
    EXPECT_NE(std::string::npos, output.find("Provenum started (time not available)\n\n")) << output;
    EXPECT_NE(std::string::npos, output.find(Summary(0, 0, 0) + "\nProvenum done!\n\n<*>\n")) << output;
    EXPECT_EQ(c.fDamagedLibrary, run.errors.find("Requested ID =  8") != std::string::npos) << run.errors;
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

// A list that grows between the calls is asked for again until it fits, and arrives whole.
TEST(Provenum, FollowsAListThatGrowsBetweenCalls) {
  const std::wstring program = ProgramBesideFakeTdh();
  ScopedEnvironment records(L"FAKETDH_RECORDS", L"1"), grow(L"FAKETDH_GROW", L"3");
  Listing listing = RunProvenum(program);
  EXPECT_EQ(0u, listing.exitCode);
  std::string expected;
  for (int k = 0; k < 4; ++k)
    expected += ProviderText("Fake-" + std::to_string(k),
                             L"{0000000" + std::to_wstring(k) + L"-0000-4000-8000-0000000000FA}", k % 2 != 0);
  EXPECT_EQ(expected + Summary(4, 2, 2), listing.middle);
}

TEST(Provenum, FailuresEndWithTheirTextAndExitCode) {
  const std::wstring program = ProgramBesideFakeTdh();
  ScopedEnvironment records(L"FAKETDH_RECORDS", L"1");
  struct { const wchar_t *knob; const wchar_t *value; DWORD exitCode; std::string text; } cases[] = {
      {L"FAKETDH_STATUS", L"1168", 1168, "TdhEnumerateProviders failed with 1168.\n"},
      {L"FAKETDH_STATUS", L"5", 5, "TdhEnumerateProviders failed with 5.\n"},
      // The list asks for more than the allocator gives: the growth stops with status 122.
      {L"FAKETDH_SIZES", L"0xFFFFFF00", 122, "Allocation failed (size=4294967040).\n"},
  };
  for (const auto &c : cases) {
    ScopedEnvironment knob(c.knob, c.value);
    Listing listing = RunProvenum(program);
    EXPECT_EQ(c.exitCode, listing.exitCode) << testkit::Narrow(c.value);
    EXPECT_EQ(c.text, listing.middle);
  }
}

// A size that no list can have (less than the list's 8-byte header) is refused like a failed
// allocation, before the allocator sees it: realloc of 0 bytes would release the block.
TEST(Provenum, RefusesASizeNoListCanHaveAndReleasesTheBlockOnce) {
  const std::wstring program = ProgramBesideFakeTdh();
  struct { const wchar_t *sizes; DWORD exitCode; std::string middle; } cases[] = {
      {L"16,0", 122, "Allocation failed (size=0).\n"},
      {L"0", 122, "Allocation failed (size=0).\n"},
      {L"16,7", 122, "Allocation failed (size=7).\n"},
      {L"8", 0, Summary(0, 0, 0)},  // the bare header of an empty list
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

// Lists and answers that the program must not believe: each ends with one line on standard
// error saying what is wrong, texts 101 and 102 around nothing, and exit code 13
// (ERROR_INVALID_DATA); nothing outside the filled block is read, and the asking ends. The
// fake's honest list comes first, to show that the fake itself gives what the others damage.
TEST(Provenum, RefusesAListItCannotTrust) {
  const std::wstring program = ProgramBesideFakeTdh();
  struct Knob {
    const wchar_t *name;
    const wchar_t *value;
  };
  struct {
    const char *what;
    std::vector<Knob> knobs;
    DWORD exitCode;
    std::string middle;  // between texts 101 and 102
    std::string reason;  // of the line on standard error; none when empty
  } cases[] = {
      {"an honest list", {{L"FAKETDH_RECORDS", L"3"}}, 0,
       ProviderText("Fake-0", L"{00000000-0000-4000-8000-0000000000FA}", false) +
           ProviderText("Fake-1", L"{00000001-0000-4000-8000-0000000000FA}", true) +
           ProviderText("Fake-2", L"{00000002-0000-4000-8000-0000000000FA}", false) + Summary(3, 1, 2),
       ""},
      {"a count of 0x01000000, one record", {{L"FAKETDH_RECORDS", L"1"}, {L"FAKETDH_COUNT", L"0x01000000"}}, 13, "",
       "the list of 46 bytes counts 16777216 providers"},
      // 0x20000000 records of 24 bytes make 3 * 2^32 bytes: cut to 32 bits, the header alone.
      {"a count whose records' size wraps", {{L"FAKETDH_RECORDS", L"1"}, {L"FAKETDH_COUNT", L"0x20000000"}}, 13, "",
       "the list of 46 bytes counts 536870912 providers"},
      {"a count of 2, one record", {{L"FAKETDH_RECORDS", L"1"}, {L"FAKETDH_COUNT", L"2"}}, 13, "",
       "the list of 46 bytes counts 2 providers"},
      {"a name 256 MiB past the end", {{L"FAKETDH_RECORDS", L"1"}, {L"FAKETDH_OFFSET", L"end+0x10000000"}}, 13, "",
       "the name of provider 0 (at offset 268435502) does not end within the list of 46 bytes"},
      {"a name at the list's size", {{L"FAKETDH_RECORDS", L"2"}, {L"FAKETDH_OFFSET", L"end+0"}}, 13, "",
       "the name of provider 0 (at offset 84) does not end within the list of 84 bytes"},
      {"a name at 0xFFFFFFF0", {{L"FAKETDH_RECORDS", L"1"}, {L"FAKETDH_OFFSET", L"0xFFFFFFF0"}}, 13, "",
       "the name of provider 0 (at offset 4294967280) does not end within the list of 46 bytes"},
      {"a name without its NUL at the end", {{L"FAKETDH_RECORDS", L"2"}, {L"FAKETDH_UNTERMINATED", L"1"}}, 13, "",
       "the name of provider 1 (at offset 70) does not end within the list of 82 bytes"},
      {"a filled size beyond the block", {{L"FAKETDH_RECORDS", L"1"}, {L"FAKETDH_FILLED", L"48"}}, 13, "",
       "TdhEnumerateProviders filled 48 bytes of a block of 46"},
      {"a filled size short of the count", {{L"FAKETDH_RECORDS", L"1"}, {L"FAKETDH_FILLED", L"4"}}, 13, "",
       "the list of 4 bytes has no room for its count"},
      {"success without a block", {{L"FAKETDH_ANSWER", L"empty-success"}}, 13, "",
       "TdhEnumerateProviders succeeded without a block"},
      {"the same size asked for again", {{L"FAKETDH_ANSWER", L"grow+0"}}, 13, "",
       "TdhEnumerateProviders asked for 64 bytes, but was given 64"},
      {"less asked for than was given", {{L"FAKETDH_SIZES", L"16,8"}}, 13, "",
       "TdhEnumerateProviders asked for 8 bytes, but was given 16"},
      {"two bytes more asked for on every call", {{L"FAKETDH_ANSWER", L"grow+2"}}, 13, "",
       "TdhEnumerateProviders still asked for more after 64 calls"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<ScopedEnvironment>> knobs;
    for (const Knob &k : c.knobs) knobs.emplace_back(new ScopedEnvironment(k.name, k.value));
    testkit::ChildRun run = testkit::RunChild(L"\"" + program + L"\"", 30000);
    ASSERT_TRUE(run.started) << run.lastError;
    EXPECT_TRUE(run.finished) << "still asking or reading after 30 s";
    std::string output = testkit::WithoutCarriageReturns(run.output);
    EXPECT_EQ(c.exitCode, run.exitCode);
    EXPECT_EQ(c.reason.empty() ? "" : "Provenum: the provider list cannot be used: " + c.reason +
                                          " (error 13, the data is invalid).\n",
              testkit::WithoutCarriageReturns(run.errors));
    size_t cbStarted = output.find("\n\n");
    EXPECT_TRUE(cbStarted != std::string::npos && output.compare(0, 17, "Provenum started ") == 0 &&
                output.substr(cbStarted + 2) == c.middle + "\nProvenum done!\n\n<*>\n")
        << output.substr(0, 400);
  }
}

// Standard output that takes nothing: the program stops writing at the first failure, says
// so in one line on standard error and ends with the write's error. The list (from the fake,
// three providers) goes out at the end in one write, so the first write is the one that fails.
TEST(Provenum, OutputThatCannotBeWrittenEndsTheRunWithTheWritesError) {
  const std::wstring program = ProgramBesideFakeTdh();
  ScopedEnvironment records(L"FAKETDH_RECORDS", L"3");
  testkit::UnwritableOutputs unwritable(L"provenum-read-only.txt");
  ASSERT_TRUE(unwritable.ready()) << GetLastError();
  static const std::regex line("Provenum: writing to standard output failed with error (\\d+)(: [^\n]+)?\\.\n");
  for (const auto &c : unwritable.all()) {
    SCOPED_TRACE(c.what);
    testkit::ChildRun run = testkit::RunChildWithOutput(L"\"" + program + L"\"", c.hOutput, 30000);
    ASSERT_TRUE(run.started && run.finished) << run.lastError;
    std::string errors = testkit::WithoutCarriageReturns(run.errors);
    std::smatch match;
    EXPECT_TRUE(std::regex_match(errors, match, line)) << errors;
    EXPECT_EQ(c.error, run.exitCode) << errors;
    EXPECT_EQ(std::to_string(run.exitCode), match[1].str());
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
