// The guarded default-heap pair (AllocDfltHeapBufSEH_P6C + FreeDfltHeapBuf_P6C, bound through
// the import library as an importer binds them) against plain HeapAlloc + HeapFree of the
// same sizes in one run. The plain pair passes the same flags (zero fill and exceptions on
// allocation, exceptions on release), so that the ratio is the cost of the guards and of the
// call into the library; the plain pair with the usual flags (zero fill only) is shown beside
// it.
//
// The machine is shared and its speed drifts: the two pairs run back to back in many short
// passes, alternating which goes first, and the median of the passes' ratios is the figure.
#include "basekit32.h"
#include "benchkit/benchkit.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const LONG kSizes[] = {16, 48, 128, 512, 2048, 24};
const unsigned kSizeCount = sizeof kSizes / sizeof kSizes[0];
const unsigned kIterations = 10000;
const unsigned kRounds = 2;
const unsigned kPasses = 201;
const double kGoal = 1.08;

}  // namespace

int main() {
  HANDLE hHeap = GetProcessHeap();
  auto guarded = [](unsigned i) {
    void* lpBuf = AllocDfltHeapBufSEH_P6C(kSizes[i % kSizeCount]);
    benchkit::KeepAlive(lpBuf);
    FreeDfltHeapBuf_P6C(lpBuf);
  };
  auto plain = [hHeap](unsigned i) {
    void* lpBuf = HeapAlloc(hHeap, HEAP_ZERO_MEMORY | HEAP_GENERATE_EXCEPTIONS,
                            (SIZE_T)kSizes[i % kSizeCount]);
    benchkit::KeepAlive(lpBuf);
    HeapFree(hHeap, HEAP_GENERATE_EXCEPTIONS, lpBuf);
  };
  auto usual = [hHeap](unsigned i) {
    void* lpBuf = HeapAlloc(hHeap, HEAP_ZERO_MEMORY, (SIZE_T)kSizes[i % kSizeCount]);
    benchkit::KeepAlive(lpBuf);
    HeapFree(hHeap, 0, lpBuf);
  };
  benchkit::Comparison c = benchkit::Compare(kIterations, kRounds, kPasses, guarded, plain);
  double nsUsual = benchkit::NanosPerIteration(kIterations, kRounds, usual);
  benchkit::Report("HeapAlloc(0xC) + HeapFree(4), the same flags (best)", c.nsFloor);
  benchkit::Report("AllocDfltHeapBufSEH_P6C + FreeDfltHeapBuf_P6C (best)", c.nsMeasured);
  benchkit::Report("HeapAlloc(8) + HeapFree(0), zero fill only (best)", nsUsual);
  std::printf("%-60s %10.3f\n", "guarded / same-flags pair, best against best",
              c.nsMeasured / c.nsFloor);
  std::printf("%-60s %10u\n", "passes", kPasses);
  benchkit::ReportComparison("guarded / same-flags pair, median of passes", c, kGoal);
  benchkit::Result("Basekit32 SEH alloc + free / HeapAlloc + HeapFree", c, kGoal);
  return 0;
}
