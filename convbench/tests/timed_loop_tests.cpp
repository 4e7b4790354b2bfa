// The timed loop's routine and array, linked from the library the program is built from.
#include <gtest/gtest.h>

#include "testkit/testkit.h"
#include "timed_loop.h"

namespace {

TEST(ComputeTestValue, AddsSubtractsOrGivesZeroAndCleansItsStack) {
  struct { int kind, testNumber; unsigned iterations; int expected; } cases[] = {
      {1, 1, 100000000, 100000001}, {2, 30, 100000000, 99999970},
      {0, 5, 100000000, 0},         {3, 5, 100000000, 0},
      {2, 7, 3, -4},                {1, -2, 10, 8},
  };
  for (const auto &c : cases) {
    auto call = testkit::CallMeasuringStack((const void *)&ComputeTestValue,
                                            {(uint32_t)c.kind, (uint32_t)c.testNumber, c.iterations});
    EXPECT_EQ(c.expected, (int)call.eax) << "kind " << c.kind << " test " << c.testNumber;
    EXPECT_EQ(12, call.bytesRemoved);
  }
}

TEST(RunTestLoop, FillsEveryEntryWithTheTestsValue) {
  struct { int kind, testNumber; unsigned iterations; int expected; } cases[] = {
      {1, 7, 1000, 1007}, {2, 8, 2500, 2492}, {3, 9, 1000, 0}};
  for (const auto &c : cases) {
    for (int &entry : TestResults) entry = -1;
    RunTestLoop(c.kind, c.testNumber, c.iterations);
    for (unsigned i = 0; i < TEST_RESULT_COUNT; ++i)
      ASSERT_EQ(c.expected, TestResults[i]) << "entry " << i << " of kind " << c.kind;
  }
  // Fewer iterations than entries: the entries past the last iteration stay as they were.
  ClearTestResults();
  RunTestLoop(1, 4, 10);
  EXPECT_EQ(14, TestResults[9]);
  EXPECT_EQ(0, TestResults[10]);
}

}  // namespace
