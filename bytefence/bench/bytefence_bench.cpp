// What the bounds check costs. Each routine call, bound through the import library as an
// importer binds it, runs against the same copy written by hand in the loop itself with the
// checks the routine must make (null pointers, count 0 taken as the source's length, the
// heap handle, the heap's check of the block, HeapSize, the size arithmetic, the new length, the enlargement) and the run
// library's memcpy: a copy into a block that already fits, in both count forms, and a copy
// that has to enlarge a fresh block (HeapAlloc + copy + HeapFree on both sides). The routine
// copies short runs itself, faster than memcpy; a further, unjudged comparison against a hand
// copy that does the same shows what the call, the guard and the checks cost on their own.
// Beside them, the copy a caller would write instead: strsafe's bounded copy (StringCbCopyNA,
// StringCchCopyNW, the header's own code) into a block of the same size at the same position.
#include "benchkit/benchkit.h"
#include "bytefence.h"

#include <strsafe.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const double kGoal = 1.15;
const double kAnchorGoal = 1.0;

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
  static const wchar_t szRunW[] = L"Wednesday, October 14";
  const char* lpszRun = szRun;
  const wchar_t* lpszRunW = szRunW;
  DWORD cchRun = (DWORD)strlen(szRun);
  DWORD cchZero = 0;
  // Neither side may know the source or the counts when it is compiled: both measure the
  // source with strlen and copy through memcpy.
  asm volatile("" : "+r"(lpszRun), "+r"(lpszRunW), "+r"(cchRun), "+r"(cchZero));
  const SIZE_T cchBlock = 256;
  LPSTR pBlock = (LPSTR)HeapAlloc(hHeap, HEAP_ZERO_MEMORY, cchBlock);
  LPWSTR pBlockW = (LPWSTR)HeapAlloc(hHeap, HEAP_ZERO_MEMORY, cchBlock * sizeof(wchar_t));
  DWORD dwLength = 0;

  const unsigned kFitIterations = 20000, kFitPasses = 201;
  const unsigned kGrowIterations = 4000, kGrowPasses = 101;
  const unsigned kRounds = 2;

  benchkit::Passes fit;
  auto routine = [&](DWORD dwCount) {
    return fit.Add(kFitIterations, [&, dwCount](unsigned i) {
      benchkit::KeepAlive(BytefenceTcharsA_ZR(pBlock, lpszRun, i & 127, dwCount, &dwLength));
    });
  };
  auto byHand = [&](DWORD dwCount) {
    return fit.Add(kFitIterations, [&, dwCount](unsigned i) {
      benchkit::KeepAlive(CopyByHand(hHeap, pBlock, lpszRun, i & 127, dwCount, &dwLength));
    });
  };
  size_t iRoutine = routine(cchRun), iByHand = byHand(cchRun);
  size_t iRoutineZero = routine(cchZero), iByHandZero = byHand(cchZero);
  size_t iWordCopy = fit.Add(kFitIterations, [&](unsigned i) {
    benchkit::KeepAlive(CopyByHand<true>(hHeap, pBlock, lpszRun, i & 127, cchRun, &dwLength));
  });
  size_t iStrsafeA = fit.Add(kFitIterations, [&](unsigned i) {
    benchkit::KeepAlive(StringCbCopyNA(pBlock + (i & 127), cchBlock - (i & 127), lpszRun, cchRun));
  });
  size_t iRoutineW = fit.Add(kFitIterations, [&](unsigned i) {
    benchkit::KeepAlive(BytefenceTcharsW_ZR(pBlockW, lpszRunW, i & 127, cchRun, &dwLength));
  });
  size_t iStrsafeW = fit.Add(kFitIterations, [&](unsigned i) {
    benchkit::KeepAlive(StringCchCopyNW(pBlockW + (i & 127), cchBlock - (i & 127), lpszRunW, cchRun));
  });
  // The two heap calls of a fitting copy, which strsafe's copy does not make: the heap's check
  // that the block is its own, and its size.
  size_t iHeapValidate =
      fit.Add(kFitIterations, [&](unsigned) { benchkit::KeepAlive(HeapValidate(hHeap, 0, pBlock)); });
  size_t iHeapSize = fit.Add(kFitIterations, [&](unsigned) { benchkit::KeepAlive(HeapSize(hHeap, 0, pBlock)); });
  fit.Run(kFitPasses, kRounds);

  std::printf("a block that fits, %u copies per body and round, %u passes:\n", kFitIterations, kFitPasses);
  const struct { size_t i; const char* what; } rows[] = {
      {iByHand, "by hand, count given"},
      {iRoutine, "BytefenceTcharsA_ZR, count given"},
      {iByHandZero, "by hand, count 0"},
      {iRoutineZero, "BytefenceTcharsA_ZR, count 0"},
      {iWordCopy, "by hand with the routine's word copy, count given"},
      {iStrsafeA, "StringCbCopyNA into a block of the same size"},
      {iRoutineW, "BytefenceTcharsW_ZR, count given"},
      {iStrsafeW, "StringCchCopyNW into a block of the same size"},
      {iHeapValidate, "  of the routine's work: HeapValidate of the block alone"},
      {iHeapSize, "  of the routine's work: HeapSize of the block alone"},
  };
  for (const auto& row : rows) benchkit::PrintNanos(row.what, fit.Ns(row.i));
  using benchkit::Against;
  benchkit::Judge("routine / by hand, count given", "Bytefence fitting copy / by hand", fit.Ratio(iRoutine, iByHand),
                  kGoal, Against::kSameWork);
  benchkit::Judge("routine / by hand, count 0", "Bytefence fitting copy, count 0 / by hand",
                  fit.Ratio(iRoutineZero, iByHandZero), kGoal, Against::kSameWork);
  benchkit::Judge("routine / same copy by hand (call, guard, checks)",
                  "Bytefence fitting copy / by hand with its own word copy", fit.Ratio(iRoutine, iWordCopy), 0,
                  Against::kFloor);
  benchkit::Judge("BytefenceTcharsA_ZR / StringCbCopyNA", "Bytefence fitting copy A / StringCbCopyNA",
                  fit.Ratio(iRoutine, iStrsafeA), kAnchorGoal, Against::kAnchor);
  benchkit::Judge("BytefenceTcharsW_ZR / StringCchCopyNW", "Bytefence fitting copy W / StringCchCopyNW",
                  fit.Ratio(iRoutineW, iStrsafeW), kAnchorGoal, Against::kAnchor);

  benchkit::Passes grow;
  size_t iGrow = grow.Add(kGrowIterations, [&](unsigned) {
    LPSTR p = (LPSTR)HeapAlloc(hHeap, HEAP_ZERO_MEMORY, 10);
    p = BytefenceTcharsA_ZR(p, lpszRun, 40, cchRun, &dwLength);
    HeapFree(hHeap, 0, p);
  });
  size_t iGrowByHand = grow.Add(kGrowIterations, [&](unsigned) {
    LPSTR p = (LPSTR)HeapAlloc(hHeap, HEAP_ZERO_MEMORY, 10);
    p = CopyByHand(hHeap, p, lpszRun, 40, cchRun, &dwLength);
    HeapFree(hHeap, 0, p);
  });
  grow.Run(kGrowPasses, kRounds);
  std::printf("\na block that must grow, %u copies per body and round, %u passes:\n", kGrowIterations, kGrowPasses);
  benchkit::PrintNanos("HeapAlloc 10 + by hand (HeapReAlloc + copy) + HeapFree", grow.Ns(iGrowByHand));
  benchkit::PrintNanos("HeapAlloc 10 + BytefenceTcharsA_ZR growing to 62 + HeapFree", grow.Ns(iGrow));
  benchkit::Judge("routine / by hand, growing", "Bytefence growing copy / HeapReAlloc + copy",
                  grow.Ratio(iGrow, iGrowByHand), kGoal, Against::kSameWork);
  HeapFree(hHeap, 0, pBlock);
  HeapFree(hHeap, 0, pBlockW);
  return 0;
}
