// Reclaimer32's costs: an uncontended registration against its floor (entering and leaving a
// critical section and reading the unbiased interrupt time), registration throughput with 1
// to 8 threads, and the sweep's cost per visited slot at two table sizes.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "benchkit/benchkit.h"
#include "free_slot_stack.h"
#include "module_state.h"
#include "reaper.h"
#include "registry.h"

namespace {

typedef void *(__stdcall *RegisterOne)(void *);

RegisterOne g_pfnRegister = nullptr;  // the shipped DLL's default-heap, unprotected entry point

// ---- Registration against its floor ---------------------------------------------------------

CRITICAL_SECTION g_FloorLock;

__attribute__((noinline)) ULONGLONG Floor() {
  ULONGLONG ullNow = 0;
  EnterCriticalSection(&g_FloorLock);
  QueryUnbiasedInterruptTime(&ullNow);
  LeaveCriticalSection(&g_FloorLock);
  return ullNow;
}

typedef void *(__stdcall *RegisterTwo)(void *, HANDLE);
RegisterTwo g_pfnRegisterPrivate = nullptr;

// Fills the DLL's table with cSlots null blocks and waits for the sweep that empties it again:
// later registrations then reuse slots the table already has.
void GrowAndEmptyTheTable(unsigned cSlots) {
  for (unsigned i = 0; i < cSlots; ++i) g_pfnRegister(nullptr);
  HANDLE hHeap = HeapCreate(0, 0, 0);
  void *lpSentinel = HeapAlloc(hHeap, 0, 8);
  g_pfnRegisterPrivate(lpSentinel, hHeap);
  for (;;) {
    Sleep(100);
    bool bBusy = false;
    PROCESS_HEAP_ENTRY entry = {};
    HeapLock(hHeap);
    while (HeapWalk(hHeap, &entry)) bBusy |= entry.lpData == lpSentinel && (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY);
    HeapUnlock(hHeap);
    if (!bBusy) break;
  }
  g_pfnRegister(nullptr);  // waits for the end of that sweep
}

void MeasureRegistration() {
  InitializeCriticalSectionAndSpinCount(&g_FloorLock, 4000);
  auto floor = [](unsigned) { benchkit::KeepAlive(Floor()); };
  auto registration = [](unsigned) { benchkit::KeepAlive(g_pfnRegister(nullptr)); };
  // Null blocks: the reaper's sweeps release them as no-ops. While the table grows, the
  // doubling re-allocations and the first touch of their pages come with the registrations.
  const unsigned kGrowIterations = 200000, kGrowRounds = 7;
  double dFloorGrowing = benchkit::NanosPerIteration(kGrowIterations, kGrowRounds, floor);
  double dCold = benchkit::NanosPerIteration(kGrowIterations, kGrowRounds, registration);
  // Uncontended registration as such: into a table that already has the room, compared pass
  // by pass with its floor (the machine's speed drifts); the median ratio is the figure.
  const unsigned kIterations = 20000, kRounds = 5, kPasses = 15;
  GrowAndEmptyTheTable(2 * kIterations * kRounds * kPasses);
  benchkit::Comparison warm = benchkit::Compare(kIterations, kRounds, kPasses, registration, floor);
  benchkit::Report("floor: Enter+Leave critical section + unbiased time", warm.nsFloor);
  benchkit::Report("registration, table already grown (events disabled)", warm.nsMeasured);
  benchkit::Report("registration, table growing (events disabled)", dCold);
  benchkit::ReportComparison("registration / floor, table already grown", warm, 1.5);
  std::printf("%-60s %10.3f\n", "registration / floor, table growing", dCold / dFloorGrowing);
}

// ---- Throughput -----------------------------------------------------------------------------

const unsigned kPerThread = 200000;

DWORD WINAPI RegisterMany(LPVOID) {
  for (unsigned i = 0; i < kPerThread; ++i) g_pfnRegister(nullptr);
  return 0;
}

double RegistrationsPerSecond(int cThreads) {
  std::vector<HANDLE> threads;
  LARGE_INTEGER start, stop;
  QueryPerformanceCounter(&start);
  for (int t = 0; t < cThreads; ++t) threads.push_back(CreateThread(nullptr, 0, RegisterMany, nullptr, 0, nullptr));
  WaitForMultipleObjects(cThreads, threads.data(), TRUE, INFINITE);
  QueryPerformanceCounter(&stop);
  for (HANDLE h : threads) CloseHandle(h);
  return (double)cThreads * kPerThread / benchkit::Seconds(stop.QuadPart - start.QuadPart);
}

void MeasureThroughput() {
  double dOne = 0;
  for (int cThreads : {1, 2, 4, 8}) {
    double dBest = 0;
    for (int r = 0; r < 3; ++r) {
      double d = RegistrationsPerSecond(cThreads);
      if (d > dBest) dBest = d;
    }
    if (cThreads == 1) dOne = dBest;
    std::printf("throughput, %d thread(s): %12.0f registrations/s  (%.2f x one thread)\n",
                cThreads, dBest, dBest / dOne);
  }
}

// ---- Sweep cost per slot (the library's own code, no reaper thread) ------------------------

using namespace reclaimer;

void FreshRegistry() {
  if (reclaimer::Registry.lpSlots != nullptr) {
    DeleteCriticalSection(&RegistryLock);
    HeapFree(GetProcessHeap(), 0, reclaimer::Registry.lpSlots);
    if (reclaimer::Registry.lpFreeStack) DestroyFreeSlotStack(reclaimer::Registry.lpFreeStack);
  }
  reclaimer::Registry = {nullptr, -1, kInitialSlotCapacity, 0, &RegistryLock,
                         kRegistrySpinCount, kSweepPeriodMs, kAgeLimit, nullptr};
  AttachRegistry();
}

double BestSweepNanosPerSlot(LONG cSlots, int cRounds) {
  double dBest = 1e300;
  for (int r = 0; r < cRounds; ++r) {
    LARGE_INTEGER start, stop;
    QueryPerformanceCounter(&start);
    SweepOnce(&reclaimer::Registry);
    QueryPerformanceCounter(&stop);
    double d = benchkit::Seconds(stop.QuadPart - start.QuadPart) * 1e9 / cSlots;
    if (d < dBest) dBest = d;
  }
  return dBest;
}

// Slots 0 to n-2 unprotected null blocks, slot n-1 protected: a sweep visits every slot, and
// once they have expired it releases, clears and stacks each one below the protected top.
void MeasureSweep(LONG cSlots, double *lpdRetained, double *lpdExpired) {
  FreshRegistry();
  for (LONG i = 0; i < cSlots - 1; ++i) RegisterHeapPtr(nullptr, HeapKind_DefaultProcess, hDefaultProcessHeap, 0);
  RegisterHeapPtr(nullptr, HeapKind_DefaultProcess, hDefaultProcessHeap, 1);
  *lpdRetained = BestSweepNanosPerSlot(cSlots, 3);  // all younger than half a second
  Sleep(600);
  *lpdExpired = BestSweepNanosPerSlot(cSlots, 3);
}

void MeasureSweeps() {
  double dRetainedSmall, dExpiredSmall, dRetainedLarge, dExpiredLarge;
  MeasureSweep(10000, &dRetainedSmall, &dExpiredSmall);
  MeasureSweep(1000000, &dRetainedLarge, &dExpiredLarge);
  benchkit::Report("sweep per slot, 10,000 slots, all retained", dRetainedSmall);
  benchkit::Report("sweep per slot, 1,000,000 slots, all retained", dRetainedLarge);
  benchkit::Report("sweep per slot, 10,000 slots, all expired", dExpiredSmall);
  benchkit::Report("sweep per slot, 1,000,000 slots, all expired", dExpiredLarge);
  std::printf("%-60s %10.3f\n", "per-slot ratio 1,000,000 / 10,000 (retained)", dRetainedLarge / dRetainedSmall);
  std::printf("%-60s %10.3f\n", "per-slot ratio 1,000,000 / 10,000 (expired)", dExpiredLarge / dExpiredSmall);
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
  MeasureRegistration();
  MeasureThroughput();
  MeasureSweeps();
  return 0;
}
