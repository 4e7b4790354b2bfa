// The guarded default-heap pair (AllocDfltHeapBufSEH_P6C + FreeDfltHeapBuf_P6C, bound through
// the import library as an importer binds them) against plain HeapAlloc + HeapFree of the
// same sizes in the same passes. The plain pair passes the same flags (zero fill and
// exceptions on allocation, exceptions on release), so that the ratio is the cost of the
// guards and of the call into the library; the plain pair with the usual flags (zero fill
// only) is shown beside it.
#include "basekit32.h"
#include "benchkit/benchkit.h"

namespace {

const LONG kSizes[] = {16, 48, 128, 512, 2048, 24};
const unsigned kSizeCount = sizeof kSizes / sizeof kSizes[0];
const unsigned kIterations = 10000;
const unsigned kRounds = 2;
const unsigned kPasses = 201;
const double kGoal = 1.04;

}  // namespace

int main() {
  HANDLE hHeap = GetProcessHeap();
  benchkit::Passes passes;
  size_t iGuarded = passes.Add(kIterations, [](unsigned i) {
    void* lpBuf = AllocDfltHeapBufSEH_P6C(kSizes[i % kSizeCount]);
    benchkit::KeepAlive(lpBuf);
    FreeDfltHeapBuf_P6C(lpBuf);
  });
  size_t iPlain = passes.Add(kIterations, [hHeap](unsigned i) {
    void* lpBuf = HeapAlloc(hHeap, HEAP_ZERO_MEMORY | HEAP_GENERATE_EXCEPTIONS, (SIZE_T)kSizes[i % kSizeCount]);
    benchkit::KeepAlive(lpBuf);
    HeapFree(hHeap, HEAP_GENERATE_EXCEPTIONS, lpBuf);
  });
  size_t iUsual = passes.Add(kIterations, [hHeap](unsigned i) {
    void* lpBuf = HeapAlloc(hHeap, HEAP_ZERO_MEMORY, (SIZE_T)kSizes[i % kSizeCount]);
    benchkit::KeepAlive(lpBuf);
    HeapFree(hHeap, 0, lpBuf);
  });
  passes.Run(kPasses, kRounds);
  std::printf("%u passes, %u alloc + free per body and round, best of %u rounds per pass:\n", kPasses, kIterations,
              kRounds);
  benchkit::PrintNanos("HeapAlloc(0xC) + HeapFree(4), the same flags", passes.Ns(iPlain));
  benchkit::PrintNanos("AllocDfltHeapBufSEH_P6C + FreeDfltHeapBuf_P6C", passes.Ns(iGuarded));
  benchkit::PrintNanos("HeapAlloc(8) + HeapFree(0), zero fill only", passes.Ns(iUsual));
  benchkit::Judge("guarded / same-flags pair", "Basekit32 SEH alloc + free / HeapAlloc + HeapFree",
                  passes.Ratio(iGuarded, iPlain), kGoal, benchkit::Against::kFloor);
  return 0;
}
