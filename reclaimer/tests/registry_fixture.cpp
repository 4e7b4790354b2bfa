/*
 * Gives each test an empty registry and a clock set by hand. SetUp resets the recording edge,
 * drops the table and lock left by the previous test, refills the global registry and attaches it;
 * RegisterAt and SweepAt then set the clock just before calling the real code. TearDown clears the
 * enable bits alone, so a table lives until the next SetUp, which a test may also call itself to
 * start over inside a loop.
 */
#include "registry_fixture.h"

#include "free_slot_stack.h"
#include "reaper.h"
#include "registry.h"

namespace fixture {

using namespace reclaimer;

namespace {

void DiscardRegistry() {
  if (reclaimer::Registry.lpSlots == nullptr) return;
  DeleteCriticalSection(&RegistryLock);
  HeapFree(GetProcessHeap(), 0, reclaimer::Registry.lpSlots);
  if (reclaimer::Registry.lpFreeStack) DestroyFreeSlotStack(reclaimer::Registry.lpFreeStack);
}

}  // namespace

void Registry::SetUp() {
  recording::Reset();
  DiscardRegistry();
  reclaimer::Registry = {nullptr, -1, kInitialSlotCapacity, 0, &RegistryLock,
                         kRegistrySpinCount, kSweepPeriodMs, kAgeLimit, nullptr};
  EnableBits = 0;
  ProviderHandle = 0;
  ASSERT_TRUE(AttachRegistry());
}

void Registry::TearDown() { EnableBits = 0; }

void *Registry::RegisterAt(ULONGLONG ullAt, void *lpBlock) {
  recording::g_Edge.ullNow = ullAt;
  return RegisterHeapPtr(lpBlock, HeapKind_DefaultProcess, hDefaultProcessHeap, 0);
}

void Registry::RegisterBlocksAt(ULONGLONG ullAt, int n) {
  for (int i = 0; i < n; ++i) RegisterAt(ullAt, Block(i));
}

BOOL Registry::SweepAt(ULONGLONG ullAt) {
  recording::g_Edge.ullNow = ullAt;
  return SweepOnce(&reclaimer::Registry);
}

// A critical section lets its owner enter again, so a try on the calling thread would succeed even
// while that thread still held the lock. The try therefore runs on a second thread.
bool LockIsFree() {
  struct Probe {
    static DWORD WINAPI Run(LPVOID) {
      if (!TryEnterCriticalSection(&RegistryLock)) return 0;
      LeaveCriticalSection(&RegistryLock);
      return 1;
    }
  };
  HANDLE hThread = CreateThread(nullptr, 0, Probe::Run, nullptr, 0, nullptr);
  if (hThread == nullptr) return false;
  WaitForSingleObject(hThread, INFINITE);
  DWORD dwFree = 0;
  GetExitCodeThread(hThread, &dwFree);
  CloseHandle(hThread);
  return dwFree == 1;
}

void EnableAllEvents() { EnableBits = ErrorEventBit | DiagnosticEventBit; }

}  // namespace fixture
