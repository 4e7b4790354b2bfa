// Convbench's texts reach a pipe whole, as UTF-8 with CR LF line ends, in the user locale
// this test runs in (one CTest entry per locale, LANG set), under a program file name with
// characters beyond Latin-1 and beyond the BMP. One real run: 30 tests of 100,000,000 calls.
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

TEST(ConvbenchTexts, ReachAPipeWholeAsUtf8UnderAForeignName) {
  ASSERT_FALSE(testkit::LangLocaleName().empty()) << "run with LANG set, as CTest does";
  ASSERT_EQ(testkit::LangLocaleName(), testkit::UserLocaleName());
  const std::wstring programId = L"\u8a66\u9a13\U0001D11E-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring path = testkit::BinFile(programId + L".exe");
  ASSERT_TRUE(CopyFileW(testkit::BinFile(L"Convbench.exe").c_str(), path.c_str(), FALSE)) << GetLastError();
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  testkit::ChildRun run = testkit::RunChild(L"\"" + path + L"\"", 300000);
  GetLocalTime(&after);
  DeleteFileW(path.c_str());
  ASSERT_TRUE(run.started && run.finished) << run.lastError;
  EXPECT_EQ(0u, run.exitCode);
  EXPECT_EQ("", run.errors);

  size_t cbOpening = std::string::npos;
  for (const std::wstring &stamp : testkit::BannerStamps(before, after)) {
    std::string opening = testkit::WithCrLf(testkit::Narrow(
        programId + L" started " + stamp + L"\n\nCalling conventions demonstration:\n\n" +
        L"    Program Name per ProgramIDFromArgV_CDecl   = " + programId + L"\n" +
        L"    Program Name per ProgramIDFromArgV_StdCall = " + programId + L"\n"));
    if (run.output.compare(0, opening.size(), opening) == 0) cbOpening = opening.size();
  }
  ASSERT_NE(std::string::npos, cbOpening) << "the opening texts are not whole:\n" << run.output.substr(0, 400);
  EXPECT_TRUE(std::regex_match(run.output.substr(cbOpening), TimedTestsAndEnd())) << run.output.substr(cbOpening);
}

}  // namespace
