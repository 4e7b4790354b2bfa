// What the bounds check costs. Each routine call, bound through the import library as an
// importer binds it, runs against the same copy written by hand in the loop itself with the
// checks the routine must make (null pointers, count 0 taken as the source's length, the
// heap handle, the heap's check of the block, HeapSize, the size arithmetic, the new length, the enlargement) and the run
// library's memcpy: a copy into a block that already fits, in both count forms, and a copy
// that has to enlarge a fresh block (HeapAlloc + copy + HeapFree on both sides). The routine
// copies short runs itself, faster than memcpy; a further, unjudged comparison against a hand
// copy that does the same shows what the call, the guard and the checks cost on their own.
//
// The machine is shared and its speed drifts: the two sides run back to back in many short
// passes, alternating which goes first, and the median of the passes' ratios is the figure.
#include "benchkit/benchkit.h"
#include "bytefence.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const double kGoal = 1.15;

void PrintComparison(const char* lpszMeasured, const char* lpszByHand, const char* lpszMeasure,
                     unsigned passes, const benchkit::Comparison& c) {
  benchkit::Report(lpszByHand, c.nsFloor);
  benchkit::Report(lpszMeasured, c.nsMeasured);
  std::printf("%-60s %10u\n", "  passes", passes);
  benchkit::ReportComparison("  routine / by hand, median of passes", c, kGoal);
  benchkit::Result(lpszMeasure, c, kGoal);
}

// The routine copies short runs a word at a time instead of calling memcpy; this floor does
// the same, so that against it the ratio is the cost of the call, the guard and the checks
// alone.
inline __attribute__((always_inline)) void WordCopy(char* lpTo, const char* lpFrom, SIZE_T cb) {
  for (; cb >= 4; cb -= 4, lpTo += 4, lpFrom += 4) {
    DWORD dwWord;
    __builtin_memcpy(&dwWord, lpFrom, 4);
    __builtin_memcpy(lpTo, &dwWord, 4);
  }
  for (; cb != 0; --cb) *lpTo++ = *lpFrom++;
}

// The copy by hand: what a caller who made the same checks would write in place, copying
// with memcpy, or (fWordCopy) with the routine's own short-run copy.
template <bool fWordCopy = false>
inline __attribute__((always_inline)) LPSTR CopyByHand(HANDLE hHeap, LPSTR lpDest,
                                                        LPCSTR lpSource, DWORD dwPosition,
                                                        DWORD dwCount, DWORD* lpdwNewLength) {
  if (lpDest == nullptr || lpSource == nullptr) return nullptr;
  if (dwCount == 0) dwCount = (DWORD)strlen(lpSource);
  if (dwCount == 0 || hHeap == nullptr) return nullptr;
  if (!HeapValidate(hHeap, 0, lpDest)) return nullptr;
  SIZE_T cbCapacity = HeapSize(hHeap, 0, lpDest);
  uint64_t cbNeeded = (uint64_t)dwPosition + dwCount + 1;
  if (cbNeeded > MAXDWORD) return nullptr;
  if (lpdwNewLength != nullptr) *lpdwNewLength = dwPosition + dwCount;
  if (cbNeeded > cbCapacity) {
    LPSTR lpMoved = (LPSTR)HeapReAlloc(hHeap, HEAP_ZERO_MEMORY, lpDest, (SIZE_T)cbNeeded);
    if (lpMoved == nullptr) return nullptr;
    lpDest = lpMoved;
  }
  if (fWordCopy)
    WordCopy(lpDest + dwPosition, lpSource, dwCount);
  else
    memcpy(lpDest + dwPosition, lpSource, dwCount);
  return lpDest;
}

}  // namespace

int main() {
  HANDLE hHeap = GetProcessHeap();
  static const char szRun[] = "Wednesday, October 14";  // 21 characters
  const char* lpszRun = szRun;
  DWORD cchRun = (DWORD)strlen(szRun);
  DWORD cchZero = 0;
  // Neither side may know the source or the counts when it is compiled: both measure the
  // source with strlen and copy through memcpy.
  asm volatile("" : "+r"(lpszRun), "+r"(cchRun), "+r"(cchZero));
  LPSTR pBlock = (LPSTR)HeapAlloc(hHeap, HEAP_ZERO_MEMORY, 256);
  DWORD dwLength = 0;

  const unsigned kFitIterations = 20000, kFitPasses = 201;
  const unsigned kGrowIterations = 4000, kGrowPasses = 101;
  const unsigned kRounds = 2;

  for (DWORD dwCount : {cchRun, cchZero}) {
    benchkit::Comparison c = benchkit::Compare(
        kFitIterations, kRounds, kFitPasses,
        [&](unsigned i) {
          benchkit::KeepAlive(BytefenceTcharsA_ZR(pBlock, lpszRun, i & 127, dwCount, &dwLength));
        },
        [&](unsigned i) {
          benchkit::KeepAlive(CopyByHand(hHeap, pBlock, lpszRun, i & 127, dwCount, &dwLength));
        });
    if (dwCount != 0)
      PrintComparison("BytefenceTcharsA_ZR, block fits, count given (best)",
                      "by hand, block fits, count given (best)",
                      "Bytefence fitting copy / by hand", kFitPasses, c);
    else
      PrintComparison("BytefenceTcharsA_ZR, block fits, count 0 (best)",
                      "by hand, block fits, count 0 (best)",
                      "Bytefence fitting copy, count 0 / by hand", kFitPasses, c);
  }

  benchkit::Comparison overhead = benchkit::Compare(
      kFitIterations, kRounds, kFitPasses,
      [&](unsigned i) {
        benchkit::KeepAlive(BytefenceTcharsA_ZR(pBlock, lpszRun, i & 127, cchRun, &dwLength));
      },
      [&](unsigned i) {
        benchkit::KeepAlive(
            CopyByHand<true>(hHeap, pBlock, lpszRun, i & 127, cchRun, &dwLength));
      });
  benchkit::Report("by hand with the routine's word copy, block fits (best)", overhead.nsFloor);
  benchkit::Report("BytefenceTcharsA_ZR, block fits, count given (best)", overhead.nsMeasured);
  std::printf("%-60s %10.3f .. %.3f\n", "  range over passes", overhead.ratioLow,
              overhead.ratioHigh);
  std::printf("%-60s %10.3f\n", "  routine / same copy by hand, median (call, guard, checks)",
              overhead.ratioMedian);
  benchkit::Result("Bytefence fitting copy / by hand with its own word copy", overhead, 0);  // no goal

  benchkit::Comparison grow = benchkit::Compare(
      kGrowIterations, kRounds, kGrowPasses,
      [&](unsigned) {
        LPSTR p = (LPSTR)HeapAlloc(hHeap, HEAP_ZERO_MEMORY, 10);
        p = BytefenceTcharsA_ZR(p, lpszRun, 40, cchRun, &dwLength);
        HeapFree(hHeap, 0, p);
      },
      [&](unsigned) {
        LPSTR p = (LPSTR)HeapAlloc(hHeap, HEAP_ZERO_MEMORY, 10);
        p = CopyByHand(hHeap, p, lpszRun, 40, cchRun, &dwLength);
        HeapFree(hHeap, 0, p);
      });
  PrintComparison("HeapAlloc 10 + BytefenceTcharsA_ZR growing to 62 + HeapFree (best)",
                  "HeapAlloc 10 + by hand (HeapReAlloc + copy) + HeapFree (best)",
                  "Bytefence growing copy / HeapReAlloc + copy", kGrowPasses, grow);
  HeapFree(hHeap, 0, pBlock);
  return 0;
}
