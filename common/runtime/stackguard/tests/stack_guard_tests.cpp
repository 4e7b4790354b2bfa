// The stack protector's run time in the processes of the build: each process has a guard of
// its own, and a smashed frame ends the process, whatever handlers it has.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "stack_guard.h"
#include "testkit/child_process.h"
#include "testkit/testkit.h"

namespace {

const UINT_PTR kFileValue = 0x5EC0DE00u;  // stack_guard.c's value before seeding

testkit::ChildRun Probe(const std::wstring& args) {
  return testkit::RunChild(L"\"" + testkit::BinFile(L"stack_guard_probe.exe") + L"\" " + args);
}

UINT_PTR ProbeGuard() {
  testkit::ChildRun run = Probe(L"guard");
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(0u, run.exitCode);
  return (UINT_PTR)strtoul(run.output.c_str(), nullptr, 16);
}

TEST(StackGuard, EachProcessSeedsItsOwnGuardWithAZeroLowByte) {
  UINT_PTR guards[] = {__stack_chk_guard, ProbeGuard(), ProbeGuard()};
  for (UINT_PTR guard : guards) {
    EXPECT_NE(kFileValue, guard);
    EXPECT_NE(0u, guard);
    EXPECT_EQ(0u, guard & 0xFF) << std::hex << guard;
  }
  EXPECT_NE(guards[0], guards[1]);
  EXPECT_NE(guards[1], guards[2]);
  EXPECT_NE(guards[0], guards[2]);
}

// A catch-all structured-exception guard around the smashed routine must not see it: the
// process ends with STATUS_STACK_BUFFER_OVERRUN and writes nothing more. A write that stays
// inside the local returns normally.
TEST(StackGuard, OverrunEndsTheProcessPastEveryHandler) {
  struct Case {
    const wchar_t* args;
    DWORD exitCode;
    const char* output;
  } cases[] = {
      {L"overrun 16", 0, "returned 65\n"},
      {L"overrun 24", (DWORD)STATUS_STACK_BUFFER_OVERRUN, ""},
      {L"overrun 64", (DWORD)STATUS_STACK_BUFFER_OVERRUN, ""},
      {L"terminate", (DWORD)STATUS_STACK_BUFFER_OVERRUN, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testkit::Narrow(c.args));
    testkit::ChildRun run = Probe(c.args);
    ASSERT_TRUE(run.started) << run.lastError;
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(c.exitCode, run.exitCode) << std::hex << run.exitCode;
    EXPECT_EQ(c.output, testkit::WithoutCarriageReturns(run.output));
  }
}

}  // namespace
