// Reclaimer32's costs, each against a floor that does less, timed in the same passes:
//   - an uncontended registration into a grown table (the shipped DLL) against entering and
//     leaving a critical section and reading the unbiased interrupt time;
//   - registering N blocks into a table that grows from 32 slots, N from 1k to 2M, against the
//     same registrations into a table grown beforehand: the amortised cost of the doublings;
//   - the one registration that doubles the table from 1M to 2M slots, against the
//     re-allocation of a table of that size alone;
//   - a sweep that releases real blocks of each heap kind, against releasing the same blocks
//     in a plain loop by the same calls, from 1k to 256k live slots;
// and registration throughput with 1 to 8 threads. The growth and sweep figures use the
// library's own code linked in (its own registry, no reaper thread), so that every pass can
// start from a fresh table.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "benchkit/benchkit.h"
#include "edge.h"
#include "free_slot_stack.h"
#include "reclaimer32_private.h"
#include "reaper.h"
#include "registry.h"

namespace {

typedef void *(__stdcall *RegisterOne)(void *);
typedef void *(__stdcall *RegisterTwo)(void *, HANDLE);

RegisterOne g_pfnRegister = nullptr;  // the shipped DLL's default-heap, unprotected entry point
RegisterTwo g_pfnRegisterPrivate = nullptr;

using benchkit::Against;
using benchkit::NanosSince;
using benchkit::Now;

// ---- Registration against its floor (the shipped DLL) --------------------------------------

CRITICAL_SECTION g_FloorLock;

__attribute__((noinline)) ULONGLONG Floor() {
  ULONGLONG ullNow = 0;
  EnterCriticalSection(&g_FloorLock);
  QueryUnbiasedInterruptTime(&ullNow);
  LeaveCriticalSection(&g_FloorLock);
  return ullNow;
}

// Fills the DLL's table with cSlots null blocks and waits for the sweep that empties it again:
// later registrations then reuse slots the table already has. The sweep's release of a
// sentinel block, the one block of a heap of its own, is the sign: the heap's check of that
// block fails once it is released (nothing else allocates there, so the address is not
// handed out again).
void GrowAndEmptyTheTable(unsigned cSlots) {
  for (unsigned i = 0; i < cSlots; ++i) g_pfnRegister(nullptr);
  HANDLE hHeap = HeapCreate(0, 0, 0);
  void *lpSentinel = HeapAlloc(hHeap, 0, 8);
  if (hHeap == nullptr || lpSentinel == nullptr || g_pfnRegisterPrivate(lpSentinel, hHeap) != lpSentinel) {
    std::printf("the sentinel block cannot be registered: error %lu\n", GetLastError());
    ExitProcess(1);
  }
  do Sleep(100);
  while (HeapValidate(hHeap, 0, lpSentinel));
  g_pfnRegister(nullptr);  // waits for the end of that sweep
  HeapDestroy(hHeap);
}

void MeasureRegistration() {
  InitializeCriticalSectionAndSpinCount(&g_FloorLock, 4000);
  const unsigned kIterations = 20000, kRounds = 5, kPasses = 15;
  GrowAndEmptyTheTable(2 * kIterations * kRounds * kPasses);
  benchkit::Passes passes;
  size_t iRegistration = passes.Add(kIterations, [](unsigned) { benchkit::KeepAlive(g_pfnRegister(nullptr)); });
  size_t iFloor = passes.Add(kIterations, [](unsigned) { benchkit::KeepAlive(Floor()); });
  passes.Run(kPasses, kRounds);
  benchkit::PrintNanos("registration into a grown table (events disabled)", passes.Ns(iRegistration));
  benchkit::PrintNanos("floor: critical section + unbiased interrupt time", passes.Ns(iFloor));
  // A registration adds to its floor a pop or an append and five stores into the slot.
  benchkit::Judge("registration / lock + clock", "Reclaimer32 registration / lock + clock, grown table",
                  passes.Ratio(iRegistration, iFloor), 1.25, Against::kFloor);
}

// ---- Throughput (the shipped DLL) ----------------------------------------------------------

const unsigned kPerThread = 200000;

DWORD WINAPI RegisterMany(LPVOID) {
  for (unsigned i = 0; i < kPerThread; ++i) g_pfnRegister(nullptr);
  return 0;
}

double RegistrationsPerSecond(int cThreads) {
  std::vector<HANDLE> threads;
  LARGE_INTEGER start = Now();
  for (int t = 0; t < cThreads; ++t) threads.push_back(CreateThread(nullptr, 0, RegisterMany, nullptr, 0, nullptr));
  WaitForMultipleObjects(cThreads, threads.data(), TRUE, INFINITE);
  double ns = NanosSince(start);
  for (HANDLE h : threads) CloseHandle(h);
  return (double)cThreads * kPerThread / (ns / 1e9);
}

void MeasureThroughput() {
  double dOne = 0;
  for (int cThreads : {1, 2, 4, 8}) {
    double dBest = 0;
    for (int r = 0; r < 3; ++r) dBest = std::max(dBest, RegistrationsPerSecond(cThreads));
    if (cThreads == 1) dOne = dBest;
    std::printf("throughput, %d thread(s): %12.0f registrations/s  (%.2f x one thread)\n",
                cThreads, dBest, dBest / dOne);
  }
}

// ---- The library's own registry, fresh for every pass ---------------------------------------

using namespace reclaimer;

void FreshRegistry() {
  if (Registry.lpSlots != nullptr) {
    DeleteCriticalSection(&RegistryLock);
    HeapFree(GetProcessHeap(), 0, Registry.lpSlots);
    if (Registry.lpFreeStack) DestroyFreeSlotStack(Registry.lpFreeStack);
  }
  Registry = {nullptr, -1, kInitialSlotCapacity, 0, &RegistryLock, kRegistrySpinCount, kSweepPeriodMs, kAgeLimit, nullptr};
  if (!AttachRegistry()) {
    std::printf("the registry cannot be made: error %lu\n", GetLastError());
    ExitProcess(1);
  }
}

void RegisterNulls(unsigned cBlocks) {
  for (unsigned i = 0; i < cBlocks; ++i) RegisterHeapPtr(nullptr, HeapKind_DefaultProcess, hDefaultProcessHeap, 0);
}

// ---- Growth: amortised cost over 1k to 2M registrations, and the longest stall --------------

void MeasureGrowth() {
  const unsigned kPasses = 5;
  std::printf("\nregistering N blocks, ns per registration (median of %u passes):\n", kPasses);
  std::printf("%10s %14s %12s %8s %16s\n", "N", "growing table", "grown table", "ratio", "spread");
  for (unsigned n = 1024; n <= 2u * 1024 * 1024; n *= 2) {
    benchkit::Passes passes;
    for (bool bGrowing : {true, false})
      passes.AddTimed([n, bGrowing] {
        FreshRegistry();
        while (!bGrowing && Registry.lCapacity < (LONG)n) GrowSlotTable();
        LARGE_INTEGER start = Now();
        RegisterNulls(n);
        return NanosSince(start) / n;
      });
    passes.Run(kPasses);
    benchkit::Spread ratio = passes.Ratio(0, 1);
    std::printf("%10u %14.2f %12.2f %8.3f %7.3f .. %.3f\n", n, passes.MedianNs(0), passes.MedianNs(1),
                ratio.median, ratio.low, ratio.high);
    benchkit::Point("reclaimer_growth", "growing table", n, passes.MedianNs(0));
    benchkit::Point("reclaimer_growth", "grown table", n, passes.MedianNs(1));
    if (n == 1024 || n == 32 * 1024 || n == 2u * 1024 * 1024) {
      char szMeasure[128];
      std::snprintf(szMeasure, sizeof szMeasure,
                    "Reclaimer32 %u registrations, growing / grown table", n);
      benchkit::Result(szMeasure, ratio.median, ratio.low, ratio.high, 0, Against::kFloor);
    }
  }

  // The registrations that double the table, timed one by one on the way to 2M slots; then
  // the doubling from 1M to 2M against re-allocating a table of that size without the library.
  const LONG kLast = 2 * 1024 * 1024;
  const SIZE_T cbBefore = sizeof(HeapPtrSlot) * (kLast / 2);
  std::vector<std::vector<double>> stalls;  // per doubling, per pass: ms
  benchkit::Passes last;
  last.AddTimed([&] {
    FreshRegistry();
    size_t d = 0;
    double nsLast = 0;
    while (Registry.lCapacity < kLast) {
      while (Registry.lTopIndex + 1 < Registry.lCapacity) RegisterNulls(1);
      LARGE_INTEGER start = Now();
      RegisterNulls(1);
      double ns = NanosSince(start);
      if (stalls.size() <= d) stalls.emplace_back();
      stalls[d++].push_back(ns / 1e6);
      if (Registry.lCapacity == kLast) nsLast = ns;
    }
    return nsLast;
  });
  last.AddTimed([&] {
    void *lpTable = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, cbBefore);
    FillMemory(lpTable, cbBefore, 0x5A);  // a table in use: every page touched
    LARGE_INTEGER start = Now();
    void *lpGrown = HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, lpTable, 2 * cbBefore);
    double ns = NanosSince(start);
    HeapFree(GetProcessHeap(), 0, lpGrown ? lpGrown : lpTable);
    return ns;
  });
  last.Run(kPasses);
  std::printf("\nthe registration that doubles the table, ms (median of %u passes):\n", kPasses);
  LONG lSlots = 2 * kInitialSlotCapacity;
  for (const auto &doubling : stalls) {
    if (lSlots >= 64 * 1024) std::printf("  to %8ld slots %9.3f ms\n", lSlots, benchkit::SpreadOf(doubling).median);
    benchkit::Point("reclaimer_growth_stall", "doubling", lSlots, benchkit::SpreadOf(doubling).median);
    lSlots *= 2;
  }
  std::printf("longest stall, 1M to 2M slots: %.2f ms; re-allocating 24 to 48 MiB alone: %.2f ms\n",
              last.MedianNs(0) / 1e6, last.MedianNs(1) / 1e6);
  // That registration is one re-allocation of the table and one ordinary registration, which
  // is lost in the noise of a 24 MiB copy: the same work.
  benchkit::Judge("doubling to 2M slots / re-allocation alone", "Reclaimer32 doubling to 2M slots / re-allocation alone",
                  last.Ratio(0, 1), 1.1, Against::kSameWork);
}

// ---- Sweeps of real blocks ----------------------------------------------------------------

struct HeapKindCase {
  LONG lKind;
  const char *name;
};

const HeapKindCase kKinds[] = {
    {HeapKind_DefaultProcess, "default heap"},
    {HeapKind_Local, "local memory"},
    {HeapKind_Global, "global memory"},
    {HeapKind_PrivateProcess, "private heap"},
};

const SIZE_T kBlockBytes = 64;  // about a time stamp's size

void *Allocate(LONG lKind, HANDLE hHeap) {
  switch (lKind) {
    case HeapKind_Local: return LocalAlloc(LMEM_FIXED, kBlockBytes);
    case HeapKind_Global: return GlobalAlloc(GMEM_FIXED, kBlockBytes);
    default: return HeapAlloc(hHeap, 0, kBlockBytes);
  }
}

bool Release(LONG lKind, HANDLE hHeap, void *lpBlock) {
  switch (lKind) {
    case HeapKind_Local: return LocalFree(lpBlock) == nullptr;
    case HeapKind_Global: return GlobalFree(lpBlock) == nullptr;
    default: return HeapFree(hHeap, 0, lpBlock) != FALSE;
  }
}

void Fail(const char *what, const HeapKindCase &kind, LONG cSlots) {
  std::printf("sweep benchmark, %s, %ld slots: %s\n", kind.name, cSlots, what);
  ExitProcess(1);
}

// A sweep of cSlots slots: cSlots - 1 expired unprotected blocks under one protected block at
// the top, so that the sweep releases, clears and stacks every slot below it. The age limit
// of this registry is 0: every block registered before the sweep's clock reading has expired
// (the comparison is the same whatever the limit).
double SweepNanos(const HeapKindCase &kind, HANDLE hHeap, LONG cSlots) {
  FreshRegistry();
  Registry.lAgeLimit = 0;
  HANDLE hRecorded = kind.lKind == HeapKind_DefaultProcess || kind.lKind == HeapKind_PrivateProcess ? hHeap : nullptr;
  for (LONG i = 0; i < cSlots - 1; ++i) RegisterHeapPtr(Allocate(kind.lKind, hHeap), kind.lKind, hRecorded, 0);
  void *lpProtected = Allocate(kind.lKind, hHeap);
  RegisterHeapPtr(lpProtected, kind.lKind, hRecorded, 1);
  // The unbiased interrupt time moves in coarse steps: the registrations are dated one unit
  // back rather than waited for.
  for (LONG i = 0; i < cSlots - 1; ++i) Registry.lpSlots[i].ullRegistrationTime -= 1;
  LARGE_INTEGER start = Now();
  SweepOnce(&Registry);
  double ns = NanosSince(start);
  if (Registry.lTopIndex != cSlots - 1 || Registry.lpFreeStack == nullptr || Registry.lpFreeStack->lTop != cSlots - 2)
    Fail("the sweep did not release every unprotected block", kind, cSlots);
  Release(kind.lKind, hHeap, lpProtected);
  return ns;
}

// The floors: the same blocks, allocated the same way, released in the sweep's order, by the
// call the sweep makes (Basekit32's for heap blocks), or by the platform's call alone.
double ReleaseNanos(const HeapKindCase &kind, HANDLE hHeap, LONG cSlots, bool bBasekit) {
  static std::vector<void *> blocks;
  blocks.resize(cSlots - 1);
  for (void *&lpBlock : blocks) lpBlock = Allocate(kind.lKind, hHeap);
  LARGE_INTEGER start = Now();
  bool bReleased = true;
  if (bBasekit && (kind.lKind == HeapKind_DefaultProcess || kind.lKind == HeapKind_PrivateProcess)) {
    for (LONG i = cSlots - 2; i >= 0; --i) bReleased &= edge::FreeAnyHeapBuf(blocks[i], hHeap) == ERROR_SUCCESS;
  } else {
    for (LONG i = cSlots - 2; i >= 0; --i) bReleased &= Release(kind.lKind, hHeap, blocks[i]);
  }
  double ns = NanosSince(start);
  if (!bReleased) Fail("a plain release failed", kind, cSlots);
  return ns;
}

enum SweepBody { kSweep, kSweepsRelease, kPlatformRelease };

// ns per slot of one body, over enough sweeps of cSlots slots to make up kMinSlotsPerSample.
double SampleNanosPerSlot(SweepBody body, const HeapKindCase &kind, LONG cSlots) {
  const LONG kMinSlotsPerSample = 64 * 1024;
  LONG cRepeats = std::max(1L, kMinSlotsPerSample / cSlots);
  double ns = 0;
  for (LONG r = 0; r < cRepeats; ++r) {
    HANDLE hHeap = kind.lKind == HeapKind_PrivateProcess ? HeapCreate(0, 0, 0) : GetProcessHeap();
    ns += body == kSweep ? SweepNanos(kind, hHeap, cSlots) : ReleaseNanos(kind, hHeap, cSlots, body == kSweepsRelease);
    if (kind.lKind == HeapKind_PrivateProcess) HeapDestroy(hHeap);
  }
  return ns / ((double)cRepeats * cSlots);
}

void MeasureSweeps() {
  const unsigned kPasses = 7;
  const LONG kJudged = 64 * 1024;
  std::printf("\nsweep of real %u-byte blocks, ns per live slot (median of %u passes), against releasing\n"
              "the same blocks in a loop by the sweep's call (Basekit32's for heap blocks) and, for\n"
              "heap blocks, by HeapFree alone:\n", (unsigned)kBlockBytes, kPasses);
  std::printf("%-14s %8s %8s %8s %8s %8s %16s\n", "kind", "slots", "sweep", "release", "HeapFree", "ratio", "spread");
  for (const HeapKindCase &kind : kKinds) {
    bool bHeap = kind.lKind == HeapKind_DefaultProcess || kind.lKind == HeapKind_PrivateProcess;
    for (LONG cSlots = 1024; cSlots <= 256 * 1024; cSlots *= 4) {
      std::vector<SweepBody> bodies = {kSweep, kSweepsRelease};
      if (bHeap) bodies.push_back(kPlatformRelease);
      benchkit::Passes passes;
      for (SweepBody body : bodies)
        passes.AddTimed([body, &kind, cSlots] { return SampleNanosPerSlot(body, kind, cSlots); });
      passes.Run(kPasses);
      benchkit::Spread c = passes.Ratio(kSweep, kSweepsRelease);
      char szHeapFree[16] = "-";
      if (bHeap) std::snprintf(szHeapFree, sizeof szHeapFree, "%.2f", passes.MedianNs(kPlatformRelease));
      std::printf("%-14s %8ld %8.2f %8.2f %8s %8.3f %7.3f .. %.3f\n", kind.name, cSlots, passes.MedianNs(kSweep),
                  passes.MedianNs(kSweepsRelease), szHeapFree, c.median, c.low, c.high);
      benchkit::Point("reclaimer_sweep", kind.name, cSlots, passes.MedianNs(kSweep));
      if (kind.lKind == HeapKind_DefaultProcess)
        benchkit::Point("reclaimer_sweep", "default heap, release alone", cSlots, passes.MedianNs(kSweepsRelease));
      if (cSlots == kJudged) {
        char szMeasure[128];
        std::snprintf(szMeasure, sizeof szMeasure, "Reclaimer32 sweep / its releases alone, %s, 64k slots", kind.name);
        // Besides the release, the sweep reads the 24-byte slot, tests its age, clears it and
        // pushes its index.
        benchkit::Judge(szMeasure, szMeasure, c, 1.15, Against::kFloor);
      }
    }
  }
}

}  // namespace

int main() {
  HMODULE hModule = LoadLibraryW(L"Reclaimer32.dll");
  if (hModule == nullptr) {
    std::printf("Reclaimer32.dll did not load: error %lu\n", GetLastError());
    return 1;
  }
  g_pfnRegister = (RegisterOne)(void *)GetProcAddress(hModule, "_RC_Register_Default_Process_Heap_Ptr_Unprotected@4");
  g_pfnRegisterPrivate = (RegisterTwo)(void *)GetProcAddress(hModule, "_RC_Register_Private_Process_Heap_Ptr_Unprotected@8");
  if (g_pfnRegister == nullptr || g_pfnRegisterPrivate == nullptr) {
    std::printf("Reclaimer32.dll lacks its registration exports\n");
    return 1;
  }
  MeasureRegistration();
  MeasureThroughput();
  MeasureGrowth();
  MeasureSweeps();
  return 0;
}
