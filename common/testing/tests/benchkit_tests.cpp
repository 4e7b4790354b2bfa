// The report lines of the benchmark harness, read back as tools/bench-report.sh reads them,
// and the order in which it interleaves the bodies of one comparison.
#include "benchkit/benchkit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(BenchkitResult, PrintsOneLineWithTheVerdictOfTheMedian) {
  struct { double median, low, high, goal; const char* expected; } cases[] = {
      {1.25, 1.1, 1.4, 1.5, "RESULT\tm\t1.250\t1.100\t1.400\t1.500\tmet\n"},
      {1.5, 1.0, 2.0, 1.5, "RESULT\tm\t1.500\t1.000\t2.000\t1.500\tmet\n"},  // at the goal
      {1.5004, 1.0, 2.0, 1.5, "RESULT\tm\t1.500\t1.000\t2.000\t1.500\tmet\n"},  // as printed
      {1.5006, 1.0, 2.0, 1.5, "RESULT\tm\t1.501\t1.000\t2.000\t1.500\tnot met\n"},
      {2.0, 0.5, 9.0, 1.15, "RESULT\tm\t2.000\t0.500\t9.000\t1.150\tnot met\n"},
      {3.0, 2.0, 4.0, 0, "RESULT\tm\t3.000\t2.000\t4.000\t-\tno goal\n"},
      {3.0, 2.0, 4.0, -1, "RESULT\tm\t3.000\t2.000\t4.000\t-\tno goal\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    benchkit::Result("m", c.median, c.low, c.high, c.goal);
    std::fflush(stdout);
    EXPECT_EQ(c.expected, testing::internal::GetCapturedStdout()) << "median " << c.median << " goal " << c.goal;
  }
  // The Comparison form reports the median and the spread of the passes.
  benchkit::Comparison comparison;
  comparison.ratioMedian = 1.2;
  comparison.ratioLow = 0.9;
  comparison.ratioHigh = 1.7;
  testing::internal::CaptureStdout();
  benchkit::Result("call / floor", comparison, 1.1);
  std::fflush(stdout);
  EXPECT_EQ("RESULT\tcall / floor\t1.200\t0.900\t1.700\t1.100\tnot met\n", testing::internal::GetCapturedStdout());
}

TEST(BenchkitPoint, KeepsLargeCountsWhole) {
  testing::internal::CaptureStdout();
  benchkit::Point("reclaimer_sweep", "default heap", 2097152, 61.25);
  benchkit::Point("provenum_providers", "cached", 10000, 0.0421);
  std::fflush(stdout);
  EXPECT_EQ("POINT\treclaimer_sweep\tdefault heap\t2097152\t61.25\n"
            "POINT\tprovenum_providers\tcached\t10000\t0.0421\n",
            testing::internal::GetCapturedStdout());
}

TEST(BenchkitInterleave, EachPassTimesEveryBodyOnceStartingWithAnother) {
  std::string order;
  benchkit::Passes passes = benchkit::Interleave(4, 1, {
      [&] { order += 'a'; }, [&] { order += 'b'; }, [&] { order += 'c'; }});
  EXPECT_EQ("abc" "bca" "cab" "abc", order);
  ASSERT_EQ(3u, passes.ns.size());
  for (const auto& body : passes.ns) EXPECT_EQ(4u, body.size());
}

TEST(BenchkitPasses, RatiosArePassByPass) {
  benchkit::Passes passes;
  // Pass by pass the ratios are 2, 4 and 3; a ratio of the bodies' medians (4 / 1) would differ.
  passes.ns = {{2, 4, 6}, {1, 1, 2}};
  benchkit::Comparison c = passes.Ratio(0, 1);
  EXPECT_DOUBLE_EQ(3, c.ratioMedian);
  EXPECT_DOUBLE_EQ(2, c.ratioLow);
  EXPECT_DOUBLE_EQ(4, c.ratioHigh);
  EXPECT_DOUBLE_EQ(2, c.nsMeasured);
  EXPECT_DOUBLE_EQ(1, c.nsFloor);
  EXPECT_DOUBLE_EQ(4, passes.MedianNs(0));
}

}  // namespace
