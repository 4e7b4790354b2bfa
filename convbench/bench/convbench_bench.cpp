// The cost of one iteration of Convbench's timed loop (the program's own code, linked from the
// same library) against floors that do less, all timed in the same passes:
//   - the same call and store into the plainest callee of the same arithmetic, written out;
//   - the same call and store, but into a callee that only returns (the loop's call as such);
//   - the store alone, with no call.
// The CPU's clock is measured alongside (a chain of dependent adds, one cycle each), so that the
// costs are also given in cycles.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "benchkit/benchkit.h"
#include "floor_loop.h"
#include "timed_loop.h"

namespace {

const unsigned kIterations = 20000000;
const unsigned kPasses = 15;

// Cycles per nanosecond: kAdds dependent adds per round cannot take fewer than kAdds cycles.
// The fastest of a few tries is the one no other thread interrupted.
double ClockGHz() {
  const unsigned kRounds = 1000000, kAdds = 16;
  double best = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    unsigned value = 0, rounds = kRounds;
    LARGE_INTEGER start, stop;
    QueryPerformanceCounter(&start);
    __asm__ volatile(
        "1:\n\t"
        ".rept 16\n\t"
        "addl $1, %0\n\t"
        ".endr\n\t"
        "decl %1\n\t"
        "jnz 1b"
        : "+r"(value), "+r"(rounds));
    QueryPerformanceCounter(&stop);
    double ns = benchkit::Seconds(stop.QuadPart - start.QuadPart) * 1e9;
    double ghz = (double)kRounds * kAdds / ns;
    if (ghz > best) best = ghz;
  }
  return best;
}

// As the program does: a test of each kind, half the iterations each.
void BothKinds(void(__stdcall* loop)(int, int, unsigned)) {
  loop(1, 1, kIterations / 2);
  loop(2, 2, kIterations / 2);
}

}  // namespace

int main() {
  // The plain callee must give what ComputeTestValue gives, or it is no floor of it.
  const int kCases[][3] = {{1, 7, 1000}, {2, 30, 100000000}, {2, 7, 3}, {0, 5, 9}, {3, 5, 9}};
  for (const auto& c : kCases) {
    if (PlainCallee(c[0], c[1], (unsigned)c[2]) != ComputeTestValue(c[0], c[1], (unsigned)c[2])) {
      std::printf("the plain callee differs from ComputeTestValue for kind %d, test %d\n", c[0], c[1]);
      return 1;
    }
  }
  enum { kLoop, kPlainCallee, kReturnOnly, kStoreOnly };
  std::vector<double> clocks;
  benchkit::Passes passes;
  passes.AddTimed([] { return benchkit::NanosPerIteration(kIterations, [] { BothKinds(RunTestLoop); }); });
  passes.AddTimed([] { return benchkit::NanosPerIteration(kIterations, [] { BothKinds(PlainCalleeLoop); }); });
  passes.AddTimed([] { return benchkit::NanosPerIteration(kIterations, [] { BothKinds(ReturnOnlyLoop); }); });
  passes.AddTimed([] { return benchkit::NanosPerIteration(kIterations, [] { BothKinds(StoreOnlyLoop); }); });
  passes.Run(kPasses);
  for (unsigned p = 0; p < 5; ++p) clocks.push_back(ClockGHz());
  benchkit::KeepAlive(TestResults[kIterations % TEST_RESULT_COUNT]);
  benchkit::KeepAlive(FloorResults[kIterations % TEST_RESULT_COUNT]);
  // The clock counts as known when its readings agree within 10 %; cycles are given only then.
  double ghz = benchkit::SpreadOf(clocks).median;
  double ghzLow = *std::min_element(clocks.begin(), clocks.end());
  double ghzHigh = *std::max_element(clocks.begin(), clocks.end());
  bool bClockKnown = ghzHigh <= 1.1 * ghzLow;

  std::printf("%u iterations per body and pass (half of each kind), %u passes, medians\n", kIterations, kPasses);
  std::printf("clock by a chain of dependent adds: %.2f GHz (%.2f .. %.2f)%s\n", ghz, ghzLow, ghzHigh,
              bClockKnown ? "" : ", too unsteady to give cycles");
  const struct { int body; const char* what; } rows[] = {
      {kLoop, "Convbench timed loop (call of ComputeTestValue + store)"},
      {kPlainCallee, "floor: call of the plainest callee of its arithmetic + store"},
      {kReturnOnly, "floor: call of a callee that only returns + store"},
      {kStoreOnly, "floor: store only, no call"},
  };
  for (const auto& row : rows) {
    double ns = passes.MedianNs(row.body);
    if (bClockKnown)
      std::printf("%-60s %8.3f ns %6.2f cycles\n", row.what, ns, ns * ghz);
    else
      std::printf("%-60s %8.3f ns\n", row.what, ns);
  }
  using benchkit::Against;
  // The same loop and arithmetic: what the compiler makes of ComputeTestValue, against the
  // least that arithmetic takes.
  benchkit::Judge("loop / loop with the plainest callee", "Convbench timed loop / plainest callee of its arithmetic",
                  passes.Ratio(kLoop, kPlainCallee), 1.05, Against::kSameWork);
  // The callee's work (a compare, a load and an add) over a bare call and store.
  benchkit::Judge("loop / callee that only returns", "Convbench timed loop / callee that only returns",
                  passes.Ratio(kLoop, kReturnOnly), 1.3, Against::kFloor);
  benchkit::Judge("loop / store only", "Convbench timed loop / store only", passes.Ratio(kLoop, kStoreOnly), 0,
                  Against::kFloor);
  std::printf("one timed test of 100000000 iterations: about %.2f s\n", passes.MedianNs(kLoop) * 1e8 / 1e9);
  return 0;
}
