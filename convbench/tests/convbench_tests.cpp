// Convbench, the built program: its binding, and one real run under Wine whose
// output is checked text by text.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "formatstrings.h"
#include "string_library.h"
#include "testkit/child_process.h"
#include "testkit/testkit.h"

namespace {

const std::wstring &Program() {
  static const std::wstring path = testkit::BinFile(L"Convbench.exe");
  return path;
}

TEST(ConvbenchFile, ImportsFiveNameplateRoutinesByName) {
  // The whole list is compared, so an additional import fails as well as a missing one. The @n
  // suffix is the __stdcall decoration, the argument bytes the callee removes: @8 stands for two
  // 4-byte arguments. The __cdecl routine carries no suffix.
  EXPECT_EQ((std::vector<std::string>{"NMPL_ProgramIDFromArgV_CDecl", "_NMPL_FormatCurrentTime@8",
                                      "_NMPL_FormatSystemTime@8", "_NMPL_GetUnicodeStringPointer@12",
                                      "_NMPL_ProgramIDFromArgV_StdCall@4"}),
            testkit::ImportedNames(Program(), "Nameplate32.dll"));
}

// One run of the program, shared by the checks below: 30 tests of 100,000,000 calls.
class ConvbenchRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The path is quoted because it may contain spaces. The further arguments must leave the
    // output unchanged, as the program takes only argv[0]. The limit is five minutes for all
    // thirty tests.
    run_ = new testkit::ChildRun(testkit::RunChild(L"\"" + Program() + L"\" ignored extra --arguments", 300000));
    output_ = new std::string(testkit::WithoutCarriageReturns(run_->output));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete output_;
  }
  // Static, because GoogleTest builds a new fixture object for each test while the run is made
  // once for the suite.
  static testkit::ChildRun *run_;
  static std::string *output_;
};
testkit::ChildRun *ConvbenchRun::run_ = nullptr;
std::string *ConvbenchRun::output_ = nullptr;

// One text of the output: a pattern that must match where the previous text ended.
struct Piece {
  std::string what;
  std::regex pattern;
};

// Each stamp pattern brings one capture group of its own, which shifts the numbers of any groups
// after it in a piece.
const char kStamp43[] = "(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3})";
const char kStamp8[] = "([A-Z][a-z]+day, [A-Z][a-z]+ \\d{1,2}, \\d{4} \\d{2}:\\d{2}:\\d{2})";

std::string Literal(const std::string &text) {
  static const std::regex special("[.^$|()\\[\\]{}*+?\\\\]");
  // In the replacement, $& is the matched character, so each special one gets a backslash in
  // front: "<*>" becomes "<\*>".
  return std::regex_replace(text, special, "\\$&");
}

// The 95 texts in their order.
std::vector<Piece> ExpectedPieces() {
  std::vector<Piece> pieces;
  // Group 1 is the program ID here and in texts 103 and 104; in texts 108 and 109 it is the time
  // stamp.
  pieces.push_back({"106", std::regex("(\\S+) started " + std::string(kStamp8) + "\n\n")});
  pieces.push_back({"105", std::regex(Literal("Calling conventions demonstration:\n\n"))});
  pieces.push_back({"103", std::regex(Literal("    Program Name per ProgramIDFromArgV_CDecl   = ") + "(.*)\n")});
  pieces.push_back({"104", std::regex(Literal("    Program Name per ProgramIDFromArgV_StdCall = ") + "(.*)\n")});
  // Four texts come before the tests, three belong to each test and one follows: 4 + 3 * 30 + 1 =
  // 95.
  for (int test = 1; test <= 30; ++test) {
    char heading[160];
    // The program runs kind 1 and then kind 2 in every pass, so odd test numbers are CDECL and
    // even ones STDCALL. %2d pads the number to two places, which gives two spaces before a single
    // digit.
    snprintf(heading, sizeof heading,
             "\nTimed Test %2d: Exercising the %s calling convention for 100000000 iterations:\n\n", test,
             test % 2 ? "CDECL" : "STDCALL");
    pieces.push_back({"107 of test " + std::to_string(test), std::regex(Literal(heading))});
    pieces.push_back({"108 of test " + std::to_string(test), std::regex("               Start Time = " + std::string(kStamp43) + "\n")});
    pieces.push_back({"109 of test " + std::to_string(test), std::regex("               Stop Time  = " + std::string(kStamp43) + "\n")});
  }
  pieces.push_back({"102", std::regex(Literal("\nCalling conventions demo done!\n\n<*>\n"))});
  return pieces;
}

// Matches the pieces one after the other; returns the captures of each, or fails the test.
std::vector<std::smatch> MatchInOrder(const std::string &output) {
  std::vector<std::smatch> matches;
  auto at = output.cbegin();
  for (const Piece &piece : ExpectedPieces()) {
    std::smatch match;
    // match_continuous ties the match to the position at. Without it the search would skip over
    // unexpected text and find the piece further on.
    if (!std::regex_search(at, output.cend(), match, piece.pattern, std::regex_constants::match_continuous)) {
      ADD_FAILURE() << "text " << piece.what << " not found at: "
                    << std::string(at, std::min(output.cend(), at + 200));
      // An empty list makes the callers' check for 95 matches stop them before they index into it.
      return {};
    }
    at = match[0].second;
    matches.push_back(match);
  }
  // Nothing may follow the last text either.
  EXPECT_EQ(output.cend(), at) << "left over: " << std::string(at, output.cend());
  return matches;
}

// Turns a stamp into one number of 100-nanosecond units, so that times compare across minute, hour
// and day changes; one millisecond is 10,000 units.
long long TestTime(const std::string &stamp) {
  SYSTEMTIME time{};
  // %hu reads an unsigned short, the 16-bit type of the SYSTEMTIME fields. The day of the week
  // stays 0, since SystemTimeToFileTime ignores it.
  sscanf(stamp.c_str(), "%hu-%hu-%hu %hu:%hu:%hu.%hu", &time.wYear, &time.wMonth, &time.wDay, &time.wHour,
         &time.wMinute, &time.wSecond, &time.wMilliseconds);
  FILETIME fileTime{};
  EXPECT_TRUE(SystemTimeToFileTime(&time, &fileTime)) << stamp;
  // The high half is widened before the shift, which would otherwise be applied to a 32-bit value.
  return (long long)fileTime.dwHighDateTime << 32 | fileTime.dwLowDateTime;
}

TEST_F(ConvbenchRun, EndsWithExitCodeZeroAndReportsNothing) {
  ASSERT_TRUE(run_->started) << "CreateProcess failed with " << run_->lastError;
  ASSERT_TRUE(run_->finished) << "still running after the time limit";
  EXPECT_EQ(0u, run_->exitCode);
  EXPECT_EQ("", run_->errors) << "no string may be missing";
}

TEST_F(ConvbenchRun, PrintsTheNinetyFiveTextsInOrder) {
  auto matches = MatchInOrder(*output_);
  ASSERT_EQ(95u, matches.size()) << *output_;
  // The same program ID in texts 106, 103 and 104.
  EXPECT_EQ("Convbench", matches[0][1].str());
  EXPECT_EQ("Convbench", matches[2][1].str());
  EXPECT_EQ("Convbench", matches[3][1].str());
}

TEST_F(ConvbenchRun, StartAndStopTimesParseAndNeverRunBackwards) {
  auto matches = MatchInOrder(*output_);
  ASSERT_EQ(95u, matches.size());
  // Zero lies before any real stamp, so the first test's start passes the comparison.
  long long previousStop = 0;
  for (int test = 0; test < 30; ++test) {
    // Test 0 has its heading at index 4, its start at 5 and its stop at 6; test 29 has its stop at
    // 93, just before the closing text at 94.
    long long start = TestTime(matches[4 + 3 * test + 1][1].str());
    long long stop = TestTime(matches[4 + 3 * test + 2][1].str());
    // Equal times are allowed, as one test may start in the same millisecond in which the previous
    // one stopped.
    EXPECT_LE(previousStop, start) << "test " << test + 1;
    EXPECT_LE(start, stop) << "test " << test + 1;
    previousStop = stop;
  }
}

// Standard output that takes nothing, from the first write or once the reader has gone after
// the banner: the run stops there (thirty tests take 8 s and more, a stopped run well under
// 5 s), with one line on standard error and the write's error as the exit code.
TEST(Convbench, OutputThatCannotBeWrittenStopsTheTestsWithTheWritesError) {
  testkit::UnwritableOutputs unwritable(L"convbench-read-only.txt");
  ASSERT_TRUE(unwritable.ready()) << GetLastError();
  // A reader that takes the first text that arrives and goes.
  struct FirstRead {
    HANDLE hRead = nullptr;
    std::string text;
    static DWORD WINAPI Take(LPVOID lpContext) {
      FirstRead *reader = (FirstRead *)lpContext;
      char chunk[4096];
      DWORD cbRead = 0;
      if (ReadFile(reader->hRead, chunk, sizeof chunk, &cbRead, nullptr)) reader->text.assign(chunk, cbRead);
      // Closing the only read end is what breaks the pipe: the program's later writes then fail.
      CloseHandle(reader->hRead);
      return 0;
    }
  } firstRead;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE hLaterBroken = nullptr;
  ASSERT_TRUE(CreatePipe(&firstRead.hRead, &hLaterBroken, &inherit, 0));
  // If the child inherited the read end, it would keep its own pipe open and no write would fail
  // when the reader goes.
  SetHandleInformation(firstRead.hRead, HANDLE_FLAG_INHERIT, 0);
  // The reader is started before the runs, so it is already waiting when the banner arrives.
  HANDLE hReader = CreateThread(nullptr, 0, FirstRead::Take, &firstRead, 0, nullptr);
  ASSERT_NE(nullptr, hReader);

  std::vector<testkit::UnwritableOutput> cases = unwritable.all();
  cases.push_back({"a pipe whose reader goes after the first text", hLaterBroken, ERROR_NO_DATA});
  // Group 1 is the error number; the system's message after it is optional.
  static const std::regex line("Convbench: writing to standard output failed with error (\\d+)(: [^\n]+)?\\.\n");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Five seconds is less than the thirty tests need, so a run that ignores the failed write is
    // caught as unfinished.
    testkit::ChildRun run = testkit::RunChildWithOutput(L"\"" + Program() + L"\"", c.hOutput, 5000);
    ASSERT_TRUE(run.started) << run.lastError;
    EXPECT_TRUE(run.finished) << "the tests ran on";
    std::string errors = testkit::WithoutCarriageReturns(run.errors);
    std::smatch match;
    EXPECT_TRUE(std::regex_match(errors, match, line)) << errors;
    EXPECT_EQ(c.error, run.exitCode) << errors;
    // The number in the message and the exit code must be the same error. When the line did not
    // match, match[1] is empty and this check fails too.
    EXPECT_EQ(std::to_string(run.exitCode), match[1].str());
  }
  // The thread writes firstRead.text, which may be read only once it has ended.
  WaitForSingleObject(hReader, INFINITE);
  CloseHandle(hReader);
  // Position 0 means that the text begins with the banner, so the first write did arrive before
  // the pipe broke.
  EXPECT_EQ(0u, firstRead.text.find("Convbench started ")) << firstRead.text;
  CloseHandle(hLaterBroken);
}

// A format-strings library whose block of the test times states a size past the end of its
// file: the banner keeps its time, every start and stop time says there is none (each fetch
// reported on standard error), and the run ends as usual.
TEST(Convbench, DamagedTestTimeTemplateGivesThePlaceholder) {
  const std::wstring dir = testkit::BinFile(L"convbench-damaged-templates") + L"\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  std::vector<std::wstring> files = {L"Convbench.exe", L"Nameplate32.dll", L"Chronale.dll", L"Basekit.dll",
                                     L"Basekit32.dll", L"Reclaimer32.dll", L"Twinery1.dll"};
  for (const std::wstring &file : files)
    ASSERT_TRUE(CopyFileW(testkit::BinFile(file).c_str(), (dir + file).c_str(), FALSE)) << testkit::Narrow(file);
  std::vector<WORD> overrunning(20, L'x');
  overrunning[0] = 0x7FFF;
  files.push_back(testkit::Widen(FORMATSTRINGS_FILE_NAME));
  ASSERT_TRUE(stringlib::Write(dir + files.back(),
                               {{{1, 0x409, stringlib::BlockUnits(0, {{8, L"^WWWW, ^MMMM ^D, ^YYYY ^hh:^mm:^ss"}})},
                                 {3, 0x409, overrunning, 0x100000}}}))
      << GetLastError();
  testkit::ChildRun run = testkit::RunChild(L"\"" + dir + L"Convbench.exe\"", 300000);
  for (const std::wstring &file : files) DeleteFileW((dir + file).c_str());
  RemoveDirectoryW(dir.c_str());
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(0u, run.exitCode) << std::hex << run.exitCode;
  std::string output = testkit::WithoutCarriageReturns(run.output);
  EXPECT_TRUE(std::regex_search(output, std::regex("^Convbench started " + std::string(kStamp8) + "\n"))) << output.substr(0, 200);
  size_t cStart = 0, cStop = 0;
  for (size_t at = 0; (at = output.find("Start Time = (time not available)\n", at)) != std::string::npos; ++at) ++cStart;
  for (size_t at = 0; (at = output.find("Stop Time  = (time not available)\n", at)) != std::string::npos; ++at) ++cStop;
  EXPECT_EQ(30u, cStart);
  EXPECT_EQ(30u, cStop);
  EXPECT_NE(std::string::npos, output.find("\nCalling conventions demo done!\n\n<*>\n")) << output;
  EXPECT_NE(std::string::npos, run.errors.find("Requested ID = 43")) << run.errors.substr(0, 400);
}

}  // namespace
