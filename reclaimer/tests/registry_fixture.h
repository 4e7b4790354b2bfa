// A fresh registry for every test, driven by the recording edge: registrations placed at
// chosen clock values, sweeps on demand, the lock probed from another thread.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "reclaimer32_private.h"
#include "recording_edge.h"
#include "seh_guard.h"

namespace fixture {

// Half a second in the library's clock units.
const ULONGLONG kLimit = 5000000;
// A clock value far from 0, so that ages can be placed on either side of it.
const ULONGLONG kEpoch = 1000000000ull;

class Registry : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Registers lpBlock unprotected on the default heap at clock value ullAt.
  void *RegisterAt(ULONGLONG ullAt, void *lpBlock);
  // n blocks 0x1000, 0x1010, ... registered at ullAt; returns the first one's address.
  void RegisterBlocksAt(ULONGLONG ullAt, int n);
  // A sweep at clock value ullAt; FALSE when it was skipped.
  BOOL SweepAt(ULONGLONG ullAt);

  static void *Block(int i) { return (void *)(uintptr_t)(0x1000 + 0x10 * i); }
  static const reclaimer::HeapPtrSlot &Slot(LONG i) { return reclaimer::Registry.lpSlots[i]; }
};

// Whether another thread can take RegistryLock right now (it gives it back at once).
bool LockIsFree();

// Both enable bits set, as an enable request for every keyword at level 0 would.
void EnableAllEvents();

// What body raised, caught by the structured-exception guard (the frames it unwinds run their
// unwind handlers, as under any handler that catches): its code and flags.
struct Caught {
  bool bRaised;
  DWORD dwCode;
  DWORD dwFlags;
};

// Accepts every exception, noting its flags.
inline BOOL __cdecl CatchNotingFlags(const EXCEPTION_RECORD *lpRecord, void *lpdwFlags) {
  *(DWORD *)lpdwFlags = lpRecord->ExceptionFlags;
  return TRUE;
}

template <typename Body>
Caught Catching(Body body) {
  Caught caught = {false, 0, 0};
  SEH_GUARD_BODY pfnRun = [](void *lpBody) -> ULONG_PTR {
    (*(Body *)lpBody)();
    return 0;
  };
  caught.bRaised =
      SehGuardCall(pfnRun, &body, CatchNotingFlags, &caught.dwFlags, nullptr, &caught.dwCode) != FALSE;
  return caught;
}

}  // namespace fixture
