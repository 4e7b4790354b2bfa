// A fresh registry for every test, driven by the recording edge: registrations placed at
// chosen clock values, sweeps on demand, the lock probed from another thread.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "reclaimer32_private.h"
#include "recording_edge.h"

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

}  // namespace fixture
