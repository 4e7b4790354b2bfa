// What the bounds check costs: a copy into a block that already fits, against the same copy
// done by hand (HeapSize and memcpy), and a copy that has to enlarge the block.
#include "benchkit/benchkit.h"
#include "bytefence.h"

#include <cstdio>
#include <cstring>

int main() {
  const unsigned kIterations = 2000000, kRounds = 5;
  HANDLE hHeap = GetProcessHeap();
  static const char szRun[] = "Wednesday, October 14";  // 21 characters
  const DWORD cchRun = (DWORD)strlen(szRun);
  LPSTR pBlock = (LPSTR)HeapAlloc(hHeap, HEAP_ZERO_MEMORY, 256);
  DWORD dwLength = 0;

  double nsByHand = benchkit::NanosPerIteration(kIterations, kRounds, [&](unsigned i) {
    DWORD dwPosition = i & 127;
    SIZE_T cb = HeapSize(hHeap, 0, pBlock);
    if (dwPosition + cchRun + 1 <= cb) memcpy(pBlock + dwPosition, szRun, cchRun);
    benchkit::KeepAlive(pBlock);
  });
  double nsFits = benchkit::NanosPerIteration(kIterations, kRounds, [&](unsigned i) {
    benchkit::KeepAlive(BytefenceTcharsA_ZR(pBlock, szRun, i & 127, cchRun, &dwLength));
  });
  double nsFitsCount0 = benchkit::NanosPerIteration(kIterations, kRounds, [&](unsigned i) {
    benchkit::KeepAlive(BytefenceTcharsA_ZR(pBlock, szRun, i & 127, 0, &dwLength));
  });
  double nsAllocFree = benchkit::NanosPerIteration(kIterations / 4, kRounds, [&](unsigned) {
    LPSTR p = (LPSTR)HeapAlloc(hHeap, HEAP_ZERO_MEMORY, 10);
    benchkit::KeepAlive(p);
    HeapFree(hHeap, 0, p);
  });
  double nsGrows = benchkit::NanosPerIteration(kIterations / 4, kRounds, [&](unsigned) {
    LPSTR p = (LPSTR)HeapAlloc(hHeap, HEAP_ZERO_MEMORY, 10);
    p = BytefenceTcharsA_ZR(p, szRun, 40, cchRun, &dwLength);
    HeapFree(hHeap, 0, p);
  });
  HeapFree(hHeap, 0, pBlock);

  benchkit::Report("HeapSize + memcpy by hand, 21 chars", nsByHand);
  benchkit::Report("BytefenceTcharsA_ZR, block fits, count given", nsFits);
  benchkit::Report("BytefenceTcharsA_ZR, block fits, count 0 (strlen)", nsFitsCount0);
  benchkit::Report("HeapAlloc 10 + HeapFree", nsAllocFree);
  benchkit::Report("HeapAlloc 10 + BytefenceTcharsA_ZR growing to 62 + HeapFree", nsGrows);
  std::printf("%-60s %10.3f\n", "ratio: fitting copy / by hand", nsFits / nsByHand);
  std::printf("%-60s %10.3f\n", "ratio: growing copy / alloc + free alone", nsGrows / nsAllocFree);
  return 0;
}
