// The guarded default-heap pair (AllocDfltHeapBufSEH_P6C + FreeDfltHeapBuf_P6C, bound through
// the import library as an importer binds them) against plain HeapAlloc + HeapFree of the
// same sizes in one run. The plain pair passes the same flags (zero fill and exceptions on
// allocation, exceptions on release), so that the ratio is the cost of the guards; the plain
// pair with the usual flags (zero fill only) is shown beside it.
#include "basekit32.h"
#include "benchkit/benchkit.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const LONG kSizes[] = {16, 48, 128, 512, 2048, 24};
const unsigned kSizeCount = sizeof kSizes / sizeof kSizes[0];
const unsigned kIterations = 100000;
const unsigned kRounds = 2;
const int kPasses = 31;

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
  // The machine is shared and its speed drifts: the two pairs are timed back to back in each
  // pass, alternating which goes first, and the ratio of each pass counts; the median of the
  // passes is the figure. The best time of each pair is shown as well.
  std::vector<double> ratios;
  double nsGuarded = 1e300, nsPlain = 1e300, nsUsual = 1e300;
  for (int pass = 0; pass < kPasses; ++pass) {
    double nsP, nsG;
    if (pass % 2 == 0) {
      nsP = benchkit::NanosPerIteration(kIterations, kRounds, plain);
      nsG = benchkit::NanosPerIteration(kIterations, kRounds, guarded);
    } else {
      nsG = benchkit::NanosPerIteration(kIterations, kRounds, guarded);
      nsP = benchkit::NanosPerIteration(kIterations, kRounds, plain);
    }
    ratios.push_back(nsG / nsP);
    nsPlain = std::min(nsPlain, nsP);
    nsGuarded = std::min(nsGuarded, nsG);
    nsUsual = std::min(nsUsual, benchkit::NanosPerIteration(kIterations, kRounds, usual));
  }
  std::sort(ratios.begin(), ratios.end());
  benchkit::Report("HeapAlloc(0xC) + HeapFree(4), the same flags (best)", nsPlain);
  benchkit::Report("AllocDfltHeapBufSEH_P6C + FreeDfltHeapBuf_P6C (best)", nsGuarded);
  benchkit::Report("HeapAlloc(8) + HeapFree(0), zero fill only (best)", nsUsual);
  std::printf("%-60s %10.3f .. %.3f\n", "guarded / same-flags pair, range over passes", ratios.front(),
              ratios.back());
  std::printf("%-60s %10.3f\n", "guarded / same-flags pair, best against best", nsGuarded / nsPlain);
  std::printf("%-60s %10.3f\n", "guarded / zero-fill-only pair, best against best", nsGuarded / nsUsual);
  benchkit::ReportRatio("guarded / same-flags pair, median of passes", ratios[ratios.size() / 2], 1.15);
  return 0;
}
