// Convbench's texts reach the user whole in the user locale this test runs in (one CTest
// entry per locale, LANG set), under a program file name with characters beyond Latin-1 and
// beyond the BMP: to a pipe as UTF-8 with CR LF line ends, byte for byte, and to a console as
// the characters themselves. Each run is real: 30 tests of 100,000,000 calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "testkit/child_process.h"
#include "testkit/locale_text.h"
#include "testkit/testkit.h"

namespace {

// The texts after the four opening ones: 30 tests, each a heading and two times, then the
// closing text; the run's own times are numbers in every locale.
std::regex TimedTestsAndEnd() {
  std::string pattern;
  for (int test = 1; test <= 30; ++test) {
    char heading[160];
    snprintf(heading, sizeof heading,
             "\r\nTimed Test %2d: Exercising the %s calling convention for 100000000 iterations:\r\n\r\n", test,
             test % 2 ? "CDECL" : "STDCALL");
    pattern += heading;
    for (const char *lpszLabel : {"               Start Time = ", "               Stop Time  = "})
      pattern += std::string(lpszLabel) + "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\r\n";
  }
  return std::regex(pattern + "\r\nCalling conventions demo done!\r\n\r\n<\\*>\r\n");
}

// A copy of the program under a foreign name in the build folder, removed at the end.
class ForeignCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testkit::LangLocaleName().empty()) << "run with LANG set, as CTest does";
    ASSERT_EQ(testkit::LangLocaleName(), testkit::UserLocaleName());
    ASSERT_TRUE(CopyFileW(testkit::BinFile(L"Convbench.exe").c_str(), path_.c_str(), FALSE)) << GetLastError();
  }
  void TearDown() override { DeleteFileW(path_.c_str()); }

  // The whole output, as bytes with CR LF line ends, against the texts of a run that started
  // between `before` and `after`.
  void ExpectWholeTexts(const std::string &output, const SYSTEMTIME &before, const SYSTEMTIME &after) {
    size_t cbOpening = std::string::npos;
    for (const std::wstring &stamp : testkit::BannerStamps(before, after)) {
      std::string opening = testkit::WithCrLf(testkit::Narrow(
          programId_ + L" started " + stamp + L"\n\nCalling conventions demonstration:\n\n" +
          L"    Program Name per ProgramIDFromArgV_CDecl   = " + programId_ + L"\n" +
          L"    Program Name per ProgramIDFromArgV_StdCall = " + programId_ + L"\n"));
      if (output.compare(0, opening.size(), opening) == 0) cbOpening = opening.size();
    }
    ASSERT_NE(std::string::npos, cbOpening) << "the opening texts are not whole:\n" << output.substr(0, 400);
    EXPECT_TRUE(std::regex_match(output.substr(cbOpening), TimedTestsAndEnd())) << output.substr(cbOpening);
  }

  const std::wstring programId_ = L"\u8a66\u9a13\U0001D11E-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring path_ = testkit::BinFile(programId_ + L".exe");
};

TEST_F(ForeignCopy, TextsReachAPipeWholeAsUtf8) {
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  testkit::ChildRun run = testkit::RunChild(L"\"" + path_ + L"\"", 300000);
  GetLocalTime(&after);
  ASSERT_TRUE(run.started && run.finished) << run.lastError;
  EXPECT_EQ(0u, run.exitCode);
  EXPECT_EQ("", run.errors);
  ExpectWholeTexts(run.output, before, after);
}

// The screen has rows, not line ends: its rows joined by line feeds must be the same texts.
TEST_F(ForeignCopy, TextsReachAConsoleAsCharacters) {
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  testkit::ConsoleRun run = testkit::RunInConsole(L"\"" + path_ + L"\"", 300000);
  GetLocalTime(&after);
  ASSERT_TRUE(run.captured) << "console_capture ended with " << run.captureCode;
  EXPECT_EQ(0u, run.exitCode);
  ExpectWholeTexts(testkit::WithCrLf(testkit::Narrow(run.screen)), before, after);
}

}  // namespace
