// The benchmark harness: the report lines read back as tools/bench-report.sh reads them, the
// readable line and the report's line judged from one number, and figures taken pass by pass.
#include "benchkit/benchkit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

template <typename F>
std::string Printed(F&& f) {
  testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST(BenchkitResult, PrintsOneLineWithTheVerdictOfTheMedian) {
  using benchkit::Against;
  struct {
    double median, low, high, goal;
    Against against;
    const char* expected;
    double measuredNs;
  } cases[] = {
      {1.25, 1.1, 1.4, 1.5, Against::kFloor, "RESULT\tm\t1.250\t1.100\t1.400\t1.500\tmet\tfloor\n", 0},
      {1.5, 1.0, 2.0, 1.5, Against::kFloor, "RESULT\tm\t1.500\t1.000\t2.000\t1.500\tmet\tfloor\n", 0},  // at the goal
      {1.5004, 1.0, 2.0, 1.5, Against::kFloor, "RESULT\tm\t1.500\t1.000\t2.000\t1.500\tmet\tfloor\n", 0},  // as printed
      {1.5006, 1.0, 2.0, 1.5, Against::kFloor, "RESULT\tm\t1.501\t1.000\t2.000\t1.500\tnot met\tfloor\n", 0},
      {0.4, 0.3, 0.5, 0.5, Against::kAnchor, "RESULT\tm\t0.400\t0.300\t0.500\t0.500\tmet\tanchor\n", 0},
      {0.98, 0.9, 1.1, 1.05, Against::kSameWork, "RESULT\tm\t0.980\t0.900\t1.100\t1.050\tmet\tsame\n", 0},
      {2.0, 0.5, 9.0, 1.15, Against::kOther, "RESULT\tm\t2.000\t0.500\t9.000\t1.150\tnot met\t-\n", 0},
      {3.0, 2.0, 4.0, 0, Against::kOther, "RESULT\tm\t3.000\t2.000\t4.000\t-\tno goal\t-\n", 0},
      {3.0, 2.0, 4.0, -1, Against::kFloor, "RESULT\tm\t3.000\t2.000\t4.000\t-\tno goal\tfloor\n", 0},
      // The measured code's time, a ninth field, in significant digits whatever its size.
      {1.25, 1.1, 1.4, 1.5, Against::kFloor, "RESULT\tm\t1.250\t1.100\t1.400\t1.500\tmet\tfloor\t45.625\n", 45.625},
      {0.4, 0.3, 0.5, 0.5, Against::kAnchor, "RESULT\tm\t0.400\t0.300\t0.500\t0.500\tmet\tanchor\t1.1459e+07\n",
       11459200.0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected,
              Printed([&] { benchkit::Result("m", c.median, c.low, c.high, c.goal, c.against, c.measuredNs); }))
        << "median " << c.median << " goal " << c.goal;
}

TEST(BenchkitPoint, KeepsLargeCountsWhole) {
  EXPECT_EQ("POINT\treclaimer_sweep\tdefault heap\t2097152\t61.25\n"
            "POINT\tprovenum_providers\tcached\t10000\t0.0421\n",
            Printed([] {
              benchkit::Point("reclaimer_sweep", "default heap", 2097152, 61.25);
              benchkit::Point("provenum_providers", "cached", 10000, 0.0421);
            }));
}

// The readable verdict and the report's verdict come from the same rounded median.
TEST(BenchkitJudge, PrintsBothLinesFromOneNumber) {
  using benchkit::Against;
  struct {
    benchkit::Spread ratio;
    double goal;
    Against against;
    const char* readable;  // the readable line's end, after the figures
    const char* result;
  } cases[] = {
      {{1.0504, 1.0, 1.2}, 1.05, Against::kFloor, "  goal <= 1.05: met\n",
       "RESULT\tm\t1.050\t1.000\t1.200\t1.050\tmet\tfloor\n"},
      {{1.0506, 1.0, 1.2}, 1.05, Against::kFloor, "  goal <= 1.05: NOT met\n",
       "RESULT\tm\t1.051\t1.000\t1.200\t1.050\tnot met\tfloor\n"},
      {{0.9996, 0.9, 1.1}, 1.05, Against::kFloor, "  INVALID: the floor is not faster\n",
       "RESULT\tm\t1.000\t0.900\t1.100\t1.050\tmet\tfloor\n"},
      {{0.98, 0.9, 1.1}, 1.05, Against::kSameWork, "  goal <= 1.05: met\n",
       "RESULT\tm\t0.980\t0.900\t1.100\t1.050\tmet\tsame\n"},
      {{0.45, 0.4, 0.6}, 0.5, Against::kAnchor, "  goal <= 0.50: met\n",
       "RESULT\tm\t0.450\t0.400\t0.600\t0.500\tmet\tanchor\n"},
      {{7.5, 7.0, 8.0}, 0, Against::kAnchor, "\n", "RESULT\tm\t7.500\t7.000\t8.000\t-\tno goal\tanchor\n"},
      {{1.2, 1.1, 1.3, 52.5}, 1.5, Against::kFloor, "  goal <= 1.50: met\n",
       "RESULT\tm\t1.200\t1.100\t1.300\t1.500\tmet\tfloor\t52.5\n"},
  };
  for (const auto& c : cases) {
    std::string out = Printed([&] { benchkit::Judge("what", "m", c.ratio, c.goal, c.against); });
    size_t eol = out.find('\n');
    ASSERT_NE(std::string::npos, eol) << out;
    std::string readable = out.substr(0, eol + 1), result = out.substr(eol + 1);
    EXPECT_EQ(0u, readable.find("what ")) << readable;
    char figures[64];
    std::snprintf(figures, sizeof figures, "%.3f     (%.3f .. %.3f)", benchkit::Printed(c.ratio.median), c.ratio.low,
                  c.ratio.high);
    EXPECT_NE(std::string::npos, readable.find(std::string(figures) + c.readable)) << readable;
    EXPECT_EQ(c.result, result);
  }
}

// Bodies that time themselves, with made-up timings: each body's samples in the order taken.
struct Scripted {
  std::vector<double> ns;
  size_t next = 0;
  double operator()() { return ns.at(next++); }
};

TEST(BenchkitPasses, EveryBodyGivesOneSamplePerPassAndFiguresArePassByPass) {
  benchkit::Passes passes;
  // Pass by pass the ratios a / b are 2, 4 and 3; the ratio of the medians (4 / 1) would differ.
  Scripted a{{2, 4, 6}}, b{{1, 1, 2}}, c{{3, 2, 1}};
  size_t ia = passes.AddTimed(std::ref(a)), ib = passes.AddTimed(std::ref(b)), ic = passes.AddTimed(std::ref(c));
  passes.Run(3);
  EXPECT_EQ(3u, a.next);
  EXPECT_EQ(3u, b.next);
  EXPECT_EQ(3u, c.next);
  ASSERT_EQ(3u, passes.PassCount());
  EXPECT_EQ((std::vector<double>{2, 4, 6}), passes.Nanos(ia));

  struct {
    const char* what;
    benchkit::Spread spread;
    double median, low, high;
  } figures[] = {
      {"a / b", passes.Ratio(ia, ib), 3, 2, 4},
      {"b / a", passes.Ratio(ib, ia), 1.0 / 3, 0.25, 0.5},
      {"a / best of b, c", passes.RatioToBest(ia, {ib, ic}), 4, 2, 6},      // 2/1, 4/1, 6/1: c is faster in the last
      {"c / best of a, b", passes.RatioToBest(ic, {ia, ib}), 2, 0.5, 3},    // 3/1, 2/1, 1/2
      {"a - b", passes.Over([&](size_t p) { return passes.Nanos(ia)[p] - passes.Nanos(ib)[p]; }), 3, 1, 4},
      {"ns of a", passes.Ns(ia), 4, 2, 6},
  };
  // A ratio of bodies keeps the measured body's own median time; other figures keep none.
  EXPECT_DOUBLE_EQ(4, figures[0].spread.measuredNs);
  EXPECT_DOUBLE_EQ(1, figures[1].spread.measuredNs);
  EXPECT_DOUBLE_EQ(4, figures[2].spread.measuredNs);
  EXPECT_DOUBLE_EQ(2, figures[3].spread.measuredNs);
  EXPECT_DOUBLE_EQ(0, figures[4].spread.measuredNs);
  for (const auto& f : figures) {
    EXPECT_DOUBLE_EQ(f.median, f.spread.median) << f.what;
    EXPECT_DOUBLE_EQ(f.low, f.spread.low) << f.what;
    EXPECT_DOUBLE_EQ(f.high, f.spread.high) << f.what;
  }
}

TEST(BenchkitPasses, APassKeepsTheBestOfItsRounds) {
  benchkit::Passes passes;
  Scripted a{{5, 3, 9, 7}}, b{{1, 2, 4, 2}};
  size_t ia = passes.AddTimed(std::ref(a)), ib = passes.AddTimed(std::ref(b));
  passes.Run(2, 2);
  EXPECT_EQ((std::vector<double>{3, 7}), passes.Nanos(ia));
  EXPECT_EQ((std::vector<double>{1, 2}), passes.Nanos(ib));
  EXPECT_DOUBLE_EQ(3.5, passes.Ratio(ia, ib).high);
}

TEST(BenchkitPasses, TheHarnessTimesEveryIterationOfAnAddedBody) {
  benchkit::Passes passes;
  std::vector<unsigned> seen;
  size_t i = passes.Add(5, [&](unsigned n) { seen.push_back(n); });
  passes.Run(2);
  EXPECT_EQ((std::vector<unsigned>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4}), seen);
  ASSERT_EQ(2u, passes.Nanos(i).size());
  for (double ns : passes.Nanos(i)) EXPECT_GE(ns, 0);
}

}  // namespace
