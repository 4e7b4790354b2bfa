// Provenum's texts reach the user whole in the user locale this test runs in (one CTest
// entry per locale, LANG set): to a pipe as UTF-8 with CR LF line ends, byte for byte, and to
// a console as the characters themselves. The time stamp carries the locale's names, a
// provider's name holds characters beyond Latin-1 and beyond the BMP, and so may the file
// name the program runs under.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider_fixture.h"
#include "testkit/child_process.h"
#include "testkit/locale_text.h"
#include "testkit/testkit.h"

namespace {

using tdhfixture::NumberedGuid;
using tdhfixture::ProviderSet;

const wchar_t kWideName[] = L"\u017b\u00f3\u0142w \u30d7\u30ed\u30d0\u30a4\u30c0 \U0001D11E";
const wchar_t kLatinName[] = L"\u00d1and\u00fa despu\u00e9s";  // Latin-1 only: still UTF-8, not the ANSI bytes

class ProvenumTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the locale the run would prove nothing about it.
    ASSERT_FALSE(testkit::LangLocaleName().empty()) << "run with LANG set, as CTest does";
    ASSERT_EQ(testkit::LangLocaleName(), testkit::UserLocaleName());
    ASSERT_TRUE(set_.Add(NumberedGuid(0xC1, 1), kWideName, false));
    ASSERT_TRUE(set_.Add(NumberedGuid(0xC1, 2), kLatinName, true));
  }

  // Everything the program prints for the set above, started under the name programId.
  static std::wstring Expected(const std::wstring &programId, const std::wstring &stamp) {
    return programId + L" started " + stamp + L"\n\n" +
           L"Provider name: " + kWideName + L"\nProvider GUID: " + NumberedGuid(0xC1, 1) + L"\nSource: XML manifest\n\n" +
           L"Provider name: " + std::wstring(kLatinName) + L"\nProvider GUID: " + NumberedGuid(0xC1, 2) + L"\nSource: WMI MOF class\n\n" +
           L"\nThere are 2 registered providers; 1 are registered via MOF class and\n1 are registered via a manifest.\n" +
           L"\n" + programId + L" done!\n\n<*>\n";
  }

  ProviderSet set_;
};

// A copy of the program under a name of its own in the build folder, removed at the end.
class ProgramCopy {
 public:
  explicit ProgramCopy(const std::wstring &programId) : path_(testkit::BinFile(programId + L".exe")) {
    copied_ = programId != L"Provenum" &&
              CopyFileW(testkit::BinFile(L"Provenum.exe").c_str(), path_.c_str(), FALSE) != FALSE;
  }
  ~ProgramCopy() {
    if (copied_) DeleteFileW(path_.c_str());
  }
  bool Copied() const { return copied_; }
  const std::wstring &Path() const { return path_; }

 private:
  std::wstring path_;
  bool copied_;
};

std::wstring ForeignProgramId() {
  return L"\u63d0\u4f9b\u8005\U0001D11E-" + std::to_wstring(GetCurrentProcessId());
}

TEST_F(ProvenumTexts, ReachAPipeWholeAsUtf8) {
  struct {
    std::wstring programId;
    bool copy;
  } cases[] = {{L"Provenum", false}, {ForeignProgramId(), true}};
  for (const auto &c : cases) {
    ProgramCopy copy(c.programId);
    if (c.copy) {
      ASSERT_TRUE(copy.Copied()) << GetLastError();
    }
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    testkit::ChildRun run = testkit::RunChild(L"\"" + testkit::BinFile(c.programId + L".exe") + L"\"", 60000);
    GetLocalTime(&after);
    ASSERT_TRUE(run.started && run.finished) << run.lastError;
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ("", run.errors);
    bool bMatched = false;
    for (const std::wstring &stamp : testkit::BannerStamps(before, after))
      bMatched = bMatched || run.output == testkit::WithCrLf(testkit::Narrow(Expected(c.programId, stamp)));
    EXPECT_TRUE(bMatched) << "program " << testkit::Narrow(c.programId) << " printed:\n" << run.output;
  }
}

TEST_F(ProvenumTexts, ReachAConsoleAsCharacters) {
  ProgramCopy copy(ForeignProgramId());
  ASSERT_TRUE(copy.Copied()) << GetLastError();
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  testkit::ConsoleRun run = testkit::RunInConsole(L"\"" + copy.Path() + L"\"");
  GetLocalTime(&after);
  ASSERT_TRUE(run.captured) << "console_capture ended with " << run.captureCode;
  EXPECT_EQ(0u, run.exitCode);
  bool bMatched = false;
  for (const std::wstring &stamp : testkit::BannerStamps(before, after))
    bMatched = bMatched || run.screen == Expected(ForeignProgramId(), stamp);
  EXPECT_TRUE(bMatched) << "the console shows:\n" << testkit::Narrow(run.screen);
}

}  // namespace
