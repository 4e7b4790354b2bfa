// The sweep, run on demand with the recording clock.
#include <gtest/gtest.h>

#include "events.h"
#include "free_slot_stack.h"
#include "reaper.h"
#include "reclaimer32.h"
#include "registry_fixture.h"
#include "testkit/heap_warnings.h"
#include "testkit/release_seam.h"

using namespace reclaimer;
using fixture::kEpoch;
using fixture::kLimit;
using recording::g_Edge;

namespace {

// Adds readers over the recording edge to the registry fixture. A test places registrations at
// chosen clock values, runs a sweep, then compares what was written and released with the
// registry's own fields. The recorder accumulates across sweeps, so a test that sweeps more than
// once clears Events or Releases in between when it wants one sweep's share.
class Sweep : public fixture::Registry {
 protected:
  // The decision events of the last sweep, as (slot, decision) pairs in writing order.
  std::vector<std::pair<LONG, ULONG>> Decisions() {
    // Built from events with id 30, items 0 and 5, so it stays empty unless diagnostic events were
    // enabled before the sweep. The walk goes from the top slot down, and the pairs come out in
    // that order.
    std::vector<std::pair<LONG, ULONG>> found;
    for (const auto &e : recording::EventsWithId(30))
      found.emplace_back(e.Item<int32_t>(0), e.Item<uint32_t>(5));
    return found;
  }
  // The blocks released, in order. A cleared slot's release of a null block gives nothing
  // back to any heap, and is left out.
  std::vector<void *> ReleasedBlocks() {
    std::vector<void *> blocks;
    for (const auto &r : g_Edge.Releases)
      if (r.lpBlock != nullptr) blocks.push_back(r.lpBlock);
    return blocks;
  }
  // FreeSlotDepth gives the index of the top entry, one less than the number of entries: 0 means
  // one slot stacked, 3 means four. The -2 for a registry without a stack keeps that case apart
  // from those depths.
  LONG StackDepth() {
    return reclaimer::Registry.lpFreeStack ? FreeSlotDepth(reclaimer::Registry.lpFreeStack) : -2;
  }
};

using DecisionList = std::vector<std::pair<LONG, ULONG>>;

TEST_F(Sweep, EmptyRegistryReportsTheSweepAndChangesNothing) {
  fixture::EnableAllEvents();
  ASSERT_TRUE(SweepAt(kEpoch));
  ASSERT_EQ(1u, g_Edge.Events.size());
  const auto &e = g_Edge.Events[0];
  EXPECT_EQ(20, e.Descriptor.Id);
  ASSERT_EQ(4u, e.Items.size());
  EXPECT_EQ(0u, e.Item<uint64_t>(0)) << "previous sweep time before the first sweep";
  EXPECT_EQ(kEpoch, e.Item<uint64_t>(1));
  EXPECT_EQ(-1, e.Item<int32_t>(2));
  EXPECT_EQ(32, e.Item<int32_t>(3));
  EXPECT_EQ(std::vector<ULONG>(4, 0), e.Reserved);
  EXPECT_EQ(-1, reclaimer::Registry.lTopIndex);
  EXPECT_EQ(nullptr, reclaimer::Registry.lpFreeStack);
  EXPECT_EQ(kEpoch, reclaimer::Registry.ullSweepTime);
}

// Three registrations put the top index at 2. The event must still show 2 although the same sweep
// expires all three (age 50,000,000 against a limit of 5,000,000) and leaves the top at -1, so it
// has to be written from the values held before the walk. Item 0 carries the time of the first
// sweep.
TEST_F(Sweep, ReportsThePreviousSweepTimeAndTheStateBeforeTheSweep) {
  fixture::EnableAllEvents();
  SweepAt(kEpoch);
  RegisterBlocksAt(kEpoch, 3);
  g_Edge.Events.clear();
  SweepAt(kEpoch + 50000000);
  auto sweeps = recording::EventsWithId(20);
  ASSERT_EQ(1u, sweeps.size());
  EXPECT_EQ(kEpoch, sweeps[0].Item<uint64_t>(0));
  EXPECT_EQ(kEpoch + 50000000, sweeps[0].Item<uint64_t>(1));
  EXPECT_EQ(2, sweeps[0].Item<int32_t>(2));
  EXPECT_EQ(-1, reclaimer::Registry.lTopIndex);
}

// The blocks and the private heap handle are made-up values, which works because the recording
// edge notes these releases without performing them. The private block sits in slot 3 and so comes
// first in the downward walk, with its own heap handle; the default-heap blocks come with the
// process heap.
TEST_F(Sweep, AllExpiredReleasesEveryBlockOnceAndEmptiesTheRegistry) {
  RegisterBlocksAt(kEpoch, 3);
  RC_Register_Private_Process_Heap_Ptr_Unprotected(Block(3), (HANDLE)0x5150);
  ASSERT_TRUE(SweepAt(kEpoch + kLimit + 1));
  ASSERT_EQ(4u, g_Edge.Releases.size());
  EXPECT_EQ((std::vector<void *>{Block(3), Block(2), Block(1), Block(0)}), ReleasedBlocks());
  EXPECT_EQ((HANDLE)0x5150, g_Edge.Releases[0].hHeap);
  EXPECT_EQ(GetProcessHeap(), g_Edge.Releases[3].hHeap);
  EXPECT_EQ(-1, reclaimer::Registry.lTopIndex);
  EXPECT_EQ(nullptr, reclaimer::Registry.lpFreeStack);
  for (LONG i = 0; i < 4; ++i) {
    EXPECT_EQ(nullptr, Slot(i).lpBlock);
    EXPECT_EQ(0, Slot(i).lHeapKind);
    EXPECT_EQ(nullptr, Slot(i).hHeap);
    EXPECT_EQ(0u, Slot(i).ullRegistrationTime);
  }
  // With no free-slot stack and the top at -1, a new registration takes the index just above the
  // top, which is slot 0 again.
  RegisterAt(kEpoch, Block(9));
  EXPECT_EQ(0, reclaimer::Registry.lTopIndex);
  EXPECT_EQ(Block(9), Slot(0).lpBlock);
}

// Ages around the limit: the limit itself is retained. The signed limit is compared as an
// unsigned 64-bit value, so a huge age is expired rather than negative.
TEST_F(Sweep, DecidesByAgeAgainstTheLimit) {
  struct Case {
    ULONGLONG ullAge;
    ULONG ulDecision;
  };
  static const Case cases[] = {{0, Decision_NotExpired},
                               {4000000, Decision_NotExpired},  // 0.4 s
                               {kLimit, Decision_NotExpired},
                               {kLimit + 1, Decision_Expired},
                               {0x8000000000000000ull, Decision_Expired}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ullAge);
    // Run by hand so that each case starts with a fresh registry and recorder. Otherwise the block
    // of an earlier case would still hold a slot and its events would add to the counts expected
    // below.
    SetUp();
    EnableBits = DiagnosticEventBit;
    // Large enough that subtracting the greatest age does not wrap: 0x9000000000000000 less
    // 0x8000000000000000 leaves a registration time of 0x1000000000000000. With a smaller sweep
    // time that registration would land after the sweep and meet the backwards-clock failure
    // instead.
    ULONGLONG ullSweep = 0x9000000000000000ull;
    RegisterAt(ullSweep - c.ullAge, Block(0));
    SweepAt(ullSweep);
    auto decisions = recording::EventsWithId(30);
    ASSERT_EQ(1u, decisions.size());
    EXPECT_EQ(c.ulDecision, decisions[0].Item<uint32_t>(5));
    EXPECT_EQ(c.ullAge, decisions[0].Item<uint64_t>(4));
    EXPECT_EQ(c.ulDecision == Decision_Expired ? 1u : 0u, g_Edge.Releases.size());
  }
}

// The first sweep sees an age of 4,000,000, under the limit of 5,000,000, and keeps the slot. The
// second sees 54,000,000 and releases it. A block's real lifetime therefore depends on when sweeps
// happen as well as on the limit.
TEST_F(Sweep, ABlockYoungerThanTheLimitGoesAtTheNextSweep) {
  RegisterAt(kEpoch, Block(0));
  SweepAt(kEpoch + 4000000);
  EXPECT_TRUE(g_Edge.Releases.empty());
  EXPECT_EQ(0, reclaimer::Registry.lTopIndex);
  SweepAt(kEpoch + 4000000 + 50000000);
  EXPECT_EQ(std::vector<void *>{Block(0)}, ReleasedBlocks());
  EXPECT_EQ(-1, reclaimer::Registry.lTopIndex);
}

// Slots 2 and 5 reach an age of 40,001,000 while the others are 1,000 old, and slot 7 stays as the
// top. The downward walk pushes 5 and then 2, and the last one pushed is popped first, so new
// blocks go to 2, then 5. Once the stack is empty the next block goes above the top, to slot 8.
TEST_F(Sweep, FreedSlotsComeBackLowestFirstThenTheTableGrowsOnTop) {
  for (int i = 0; i < 8; ++i)
    RegisterAt(i == 2 || i == 5 ? kEpoch : kEpoch + 40000000, Block(i));
  SweepAt(kEpoch + 40000000 + 1000);
  EXPECT_EQ((std::vector<void *>{Block(5), Block(2)}), ReleasedBlocks());
  EXPECT_EQ(7, reclaimer::Registry.lTopIndex);
  EXPECT_EQ(1, StackDepth()) << "two entries";
  RegisterAt(kEpoch, Block(20));
  RegisterAt(kEpoch, Block(21));
  RegisterAt(kEpoch, Block(22));
  EXPECT_EQ(Block(20), Slot(2).lpBlock);
  EXPECT_EQ(Block(21), Slot(5).lpBlock);
  EXPECT_EQ(Block(22), Slot(8).lpBlock);
  EXPECT_EQ(8, reclaimer::Registry.lTopIndex);
}

// A protected slot at 4 holds the top for good: expired slots above it are dropped, those
// below it are stacked, and a cleared slot below it is reported and stacked by every sweep.
// Every other block goes back once, at the first sweep.
TEST_F(Sweep, AProtectedSlotHoldsTheTopAndClearedSlotsBelowItAreStackedAgain) {
  fixture::EnableAllEvents();
  RegisterBlocksAt(kEpoch, 4);
  // RegisterAt takes the clock value as an argument; an entry point called directly takes its time
  // from the recorder's clock, which has to be set beforehand.
  g_Edge.ullNow = kEpoch;
  RC_Register_Local_Heap_Ptr_Protected(Block(4));
  for (int i = 5; i < 8; ++i) RegisterAt(kEpoch, Block(i));
  for (int iSweep = 1; iSweep <= 3; ++iSweep) {
    SCOPED_TRACE(iSweep);
    g_Edge.Events.clear();
    g_Edge.Releases.clear();
    SweepAt(kEpoch + iSweep * 50000000ull);
    EXPECT_EQ(4, reclaimer::Registry.lTopIndex);
    // Four entries after each of the three sweeps shows that the stack is rebuilt, not added to.
    // If the old entries stayed, the second sweep would leave eight, and one slot could be handed
    // out twice.
    EXPECT_EQ(3, StackDepth()) << "slots 0 to 3 stacked";
    DecisionList expected = iSweep == 1 ? DecisionList{{7, 3}, {6, 3}, {5, 3}, {4, 1}, {3, 3}, {2, 3}, {1, 3}, {0, 3}}
                                     : DecisionList{{4, 1}, {3, 3}, {2, 3}, {1, 3}, {0, 3}};
    EXPECT_EQ(expected, Decisions());
    std::vector<void *> released;
    if (iSweep == 1) released = {Block(7), Block(6), Block(5), Block(3), Block(2), Block(1), Block(0)};
    EXPECT_EQ(released, ReleasedBlocks());
    if (iSweep > 1) {
      auto decisions = recording::EventsWithId(30);
      const auto &cleared = decisions[1];  // slot 3
      EXPECT_EQ(0u, cleared.Item<uint32_t>(1)) << "block";
      EXPECT_EQ(0, cleared.Item<int32_t>(2)) << "kind";
      EXPECT_EQ(0u, cleared.Item<uint64_t>(3)) << "registration time";
      // A cleared slot has registration time 0, so its age equals the sweep time itself:
      // 1,100,000,000 at the second sweep. That is far past the limit, which is why cleared slots
      // below the top are decided as expired again.
      EXPECT_EQ(kEpoch + iSweep * 50000000ull, cleared.Item<uint64_t>(4)) << "age";
      EXPECT_EQ(4, cleared.Item<int32_t>(6)) << "retained top";
    }
  }
  // The walk pushed 3, 2, 1, 0, so slot 0 is on top of the stack and is reused first.
  RegisterAt(kEpoch, Block(30));
  EXPECT_EQ(Block(30), Slot(0).lpBlock);
}

TEST_F(Sweep, DecisionEventDescribesTheSlotBeforeItsRelease) {
  EnableBits = DiagnosticEventBit;
  RegisterAt(kEpoch + 100, Block(0));      // slot 0: retained
  RegisterAt(kEpoch, Block(1));            // slot 1: expired, above the retained slot
  g_Edge.ullNow = kEpoch;
  RC_Register_Global_Heap_Ptr_Protected(Block(2));  // slot 2: protected
  RegisterAt(kEpoch, nullptr);             // slot 3: a null block, expired
  // The sweep runs at kEpoch + 5,000,100. Slot 0, registered 100 later than the rest, is exactly
  // 5,000,000 old and is kept; slots 1 and 3 are 5,000,100 old and expire.
  SweepAt(kEpoch + kLimit + 100);
  auto decisions = recording::EventsWithId(30);
  ASSERT_EQ(4u, decisions.size());
  struct Expect {
    int32_t lSlot;
    void *lpBlock;
    int32_t lKind;
    uint64_t ullRegistered;
    uint64_t ullAge;
    uint32_t ulDecision;
    int32_t lRetainedTop;
  };
  // In walking order, from slot 3 down. The last column is the highest retained slot known once
  // that slot is decided: -1 at slot 3, then 2 from the protected slot itself onwards. The
  // protected slot reports age 0 although the clock has moved on since its registration.
  static const Expect expected[] = {
      {3, nullptr, 0, kEpoch, kLimit + 100, Decision_Expired, -1},
      {2, Block(2), 2, kEpoch, 0, Decision_Protected, 2},
      {1, Block(1), 0, kEpoch, kLimit + 100, Decision_Expired, 2},
      {0, Block(0), 0, kEpoch + 100, kLimit, Decision_NotExpired, 2},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const auto &e = decisions[i];
    ASSERT_EQ(7u, e.Items.size());
    EXPECT_EQ(std::vector<ULONG>(7, 0), e.Reserved);
    EXPECT_EQ(expected[i].lSlot, e.Item<int32_t>(0));
    // Item returns zero when the recorded size differs from the type asked for, so these reads
    // check the width of each field as well as its value wherever the expected value is not zero.
    // The block address is a 32-bit field.
    EXPECT_EQ((uint32_t)(uintptr_t)expected[i].lpBlock, e.Item<uint32_t>(1));
    EXPECT_EQ(expected[i].lKind, e.Item<int32_t>(2));
    EXPECT_EQ(expected[i].ullRegistered, e.Item<uint64_t>(3));
    EXPECT_EQ(expected[i].ullAge, e.Item<uint64_t>(4));
    EXPECT_EQ(expected[i].ulDecision, e.Item<uint32_t>(5));
    EXPECT_EQ(expected[i].lRetainedTop, e.Item<int32_t>(6));
  }
  EXPECT_EQ(2, reclaimer::Registry.lTopIndex);
  EXPECT_EQ(0, StackDepth()) << "slot 1 alone stacked";
}

TEST_F(Sweep, WritesEventsOnlyUnderTheirBits) {
  struct Case {
    ULONG ulBits;
    size_t cEvents;  // 20 and one 30 per slot when diagnostic events are enabled
  };
  // Three events are one with id 20 plus one with id 30 for each of the two registered slots. The
  // error bit alone yields nothing here because no step of this sweep fails.
  static const Case cases[] = {{0, 0}, {ErrorEventBit, 0}, {DiagnosticEventBit, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ulBits);
    SetUp();
    RegisterBlocksAt(kEpoch, 2);
    EnableBits = c.ulBits;
    SweepAt(kEpoch + kLimit + 1);
    EXPECT_EQ(c.cEvents, g_Edge.Events.size());
  }
}

// The lock must be held by a second thread, since a critical section lets its owner enter again
// and the sweep would then go ahead. The holder lets go only after SweepAt has returned, so a
// sweep that waited for the lock would hang this test.
TEST_F(Sweep, SkipsWhileAnotherThreadHoldsTheLock) {
  fixture::EnableAllEvents();
  RegisterAt(kEpoch, Block(0));
  struct Holder {
    HANDLE hHeld = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE hRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    static DWORD WINAPI Run(LPVOID p) {
      Holder *h = (Holder *)p;
      EnterCriticalSection(&RegistryLock);
      SetEvent(h->hHeld);
      WaitForSingleObject(h->hRelease, INFINITE);
      LeaveCriticalSection(&RegistryLock);
      return 0;
    }
  } holder;
  g_Edge.Events.clear();
  HANDLE hThread = CreateThread(nullptr, 0, Holder::Run, &holder, 0, nullptr);
  // Without this wait the sweep could run before the holder thread has entered the lock.
  WaitForSingleObject(holder.hHeld, INFINITE);
  EXPECT_FALSE(SweepAt(kEpoch + kLimit + 1));
  SetEvent(holder.hRelease);
  WaitForSingleObject(hThread, INFINITE);
  CloseHandle(hThread);
  CloseHandle(holder.hHeld);
  CloseHandle(holder.hRelease);
  EXPECT_TRUE(g_Edge.Events.empty());
  EXPECT_TRUE(g_Edge.Releases.empty());
  // A skipped sweep does not record its time either, so the next one reports the last sweep that
  // really ran as its predecessor.
  EXPECT_EQ(0u, reclaimer::Registry.ullSweepTime);
  EXPECT_EQ(0, reclaimer::Registry.lTopIndex);
}

// Local and global blocks go back through LocalFree and GlobalFree: real blocks, their release
// seen at this program's own imports of the two routines (the sweep's code is linked in).
TEST_F(Sweep, ReleasesLocalAndGlobalBlocksThroughTheirOwnCalls) {
  // A fixed allocation's handle is also its address, so it can be registered as a block pointer.
  // The sweep really frees both blocks, and the test must not free them again.
  HLOCAL hLocal = LocalAlloc(LMEM_FIXED, 48);
  HGLOBAL hGlobal = GlobalAlloc(GMEM_FIXED, 48);
  ASSERT_TRUE(hLocal && hGlobal);
  testkit::ReleaseSeam seam(GetModuleHandleW(nullptr),
                            {testkit::Releaser::LocalFree, testkit::Releaser::GlobalFree});
  ASSERT_TRUE(seam.ok());
  g_Edge.ullNow = kEpoch;
  RC_Register_Local_Heap_Ptr_Unprotected(hLocal);
  RC_Register_Global_Heap_Ptr_Unprotected(hGlobal);
  ASSERT_TRUE(testkit::IsLiveBlock(GetProcessHeap(), hLocal));
  ASSERT_TRUE(testkit::IsLiveBlock(GetProcessHeap(), hGlobal));
  SweepAt(kEpoch + kLimit + 1);
  auto releases = seam.Releases();
  ASSERT_EQ(2u, releases.size());
  // The sweep walks downwards: the global block (slot 1) first.
  EXPECT_EQ(testkit::Releaser::GlobalFree, releases[0].how);
  EXPECT_EQ(hGlobal, releases[0].lpBlock);
  EXPECT_TRUE(releases[0].fReleased);
  EXPECT_EQ(testkit::Releaser::LocalFree, releases[1].how);
  EXPECT_EQ(hLocal, releases[1].lpBlock);
  EXPECT_TRUE(releases[1].fReleased);
  EXPECT_TRUE(g_Edge.Releases.empty()) << "not through the heap-buffer routine";
  EXPECT_EQ(-1, reclaimer::Registry.lTopIndex);
}

// ---- Failures: the registry stays consistent and the lock free -------------------------------

class SweepFailure : public Sweep {
 protected:
  // Slots 0 to 5, for a sweep at kEpoch + kLimit + 1 or + 2: 0 and 4 young, the rest expired.
  void RegisterMix() {
    // At kEpoch + 5,000,001 slots 0 and 4 are 4,999,001 old and stay, while 1, 2, 3 and 5 are
    // 5,000,001 old and expire. Slot 5 lies above the retained top and is dropped; 1 to 3 lie
    // below it and need the free-slot stack.
    for (int i = 0; i < 6; ++i) RegisterAt(i == 0 || i == 4 ? kEpoch + 1000 : kEpoch, Block(i));
  }
  // The sweep's own result is dropped: callers learn from bRaised whether it got through, and a
  // raised exception leaves no return value to look at.
  fixture::Caught SweepCatching(ULONGLONG ullAt) {
    return fixture::Catching([&] { SweepAt(ullAt); });
  }
  // After the failure is gone, a sweep settles everything that is expired.
  void ExpectNextSweepCompletes(ULONGLONG ullAt) {
    // Cleared first, so that a caller can go on to check the releases of this sweep alone.
    g_Edge.Releases.clear();
    fixture::Caught again = SweepCatching(ullAt);
    EXPECT_FALSE(again.bRaised) << std::hex << again.dwCode;
    EXPECT_TRUE(fixture::LockIsFree());
  }
};

TEST_F(SweepFailure, AFailedReleaseReportsItsEventAndCode) {
  struct Case {
    const char *lpszKind;
    USHORT usEvent;
  };
  static const Case cases[] = {{"private", 110}, {"local", 111}, {"global", 112}};
  static BYTE Static[64];  // not a block of any heap: LocalFree and GlobalFree refuse it
  testkit::ProvokedHeapWarnings warnings(testkit::HeapWarning::BadPointer);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszKind);
    for (ULONG ulBits : {0ul, (ULONG)ErrorEventBit}) {
      SetUp();
      RegisterMix();
      g_Edge.ullNow = kEpoch;
      void *lpBad = Block(40);
      // A private-heap release goes through the recorder, which can be told to fail with a chosen
      // code. Local and global blocks go to the real system routines, so those cases use an
      // address the routines refuse, and the code can only be checked for being nonzero.
      if (c.usEvent == 110) {
        RC_Register_Private_Process_Heap_Ptr_Unprotected(lpBad, (HANDLE)0x77);
        g_Edge.lpFailRelease = lpBad;
        g_Edge.dwReleaseError = 0x2000beef;
      } else {
        lpBad = Static + 16;
        if (c.usEvent == 111) RC_Register_Local_Heap_Ptr_Unprotected(lpBad);
        else RC_Register_Global_Heap_Ptr_Unprotected(lpBad);
      }
      EnableBits = ulBits;
      fixture::Caught caught = SweepCatching(kEpoch + kLimit + 1);  // slot 6 fails first
      ASSERT_TRUE(caught.bRaised);
      EXPECT_TRUE(caught.dwFlags & EXCEPTION_NONCONTINUABLE);
      if (c.usEvent == 110) EXPECT_EQ(0x2000beefu, caught.dwCode);
      else EXPECT_NE(0u, caught.dwCode);
      EXPECT_EQ(ulBits ? 1u : 0u, recording::EventsWithId(c.usEvent).size());
      // Both counts agree only if the failure wrote no event with a different id.
      EXPECT_EQ(g_Edge.Events.size(), recording::EventsWithId(c.usEvent).size());
      EXPECT_TRUE(fixture::LockIsFree());
      EXPECT_EQ(6, reclaimer::Registry.lTopIndex) << "the failed slot stays in use";
      EXPECT_EQ(lpBad, Slot(6).lpBlock);
      g_Edge.lpFailRelease = (void *)-1;
      // The slot kept its block, so the next sweep will try it again. A null block can be released
      // without an error; slot 6 then expires, slot 5 goes too, and the young slot 4 becomes the
      // top.
      reclaimer::Registry.lpSlots[6].lpBlock = nullptr;  // releasable now
      ExpectNextSweepCompletes(kEpoch + kLimit + 2);
      EXPECT_EQ(4, reclaimer::Registry.lTopIndex);
    }
  }
}


TEST_F(SweepFailure, ClockRunningBackwardsRaisesItsOwnCode) {
  for (ULONG ulBits : {0ul, (ULONG)ErrorEventBit}) {
    SCOPED_TRACE(ulBits);
    SetUp();
    RegisterMix();
    // The top slot is visited first, so the sweep raises before it has released anything, and the
    // whole registry must be left as it was.
    RegisterAt(kEpoch + 90000000, Block(6));  // after the sweep below
    EnableBits = ulBits;
    fixture::Caught caught = SweepCatching(kEpoch + kLimit + 1);
    ASSERT_TRUE(caught.bRaised);
    EXPECT_EQ(0x80070216u, caught.dwCode);
    EXPECT_TRUE(caught.dwFlags & EXCEPTION_NONCONTINUABLE);
    EXPECT_EQ(ulBits ? 1u : 0u, recording::EventsWithId(113).size());
    EXPECT_TRUE(fixture::LockIsFree());
    EXPECT_EQ(6, reclaimer::Registry.lTopIndex);
    EXPECT_TRUE(g_Edge.Releases.empty());
    // At this time slot 6 has age 0 and is kept, while slots 0 and 4 are 89,999,000 old and expire
    // with the others.
    ExpectNextSweepCompletes(kEpoch + 90000000);
    EXPECT_EQ(6, reclaimer::Registry.lTopIndex) << "slot 6 is young now";
    EXPECT_EQ(6u, g_Edge.Releases.size()) << "slots 0 to 5 have all expired";
  }
}

// An exception that the release routine lets pass, unwound by a handler outside: the sweep's
// guard settles the registry on the way out.
TEST_F(SweepFailure, AnExceptionUnwindingThroughTheSweepFreesTheLock) {
  RegisterMix();
  // The walk releases 5, keeps 4, then releases and stacks 3 before slot 2 raises. The registry
  // must show exactly that much progress: top 4, slot 3 on the stack, and slot 2 still holding its
  // block so that a later sweep can retry it.
  g_Edge.lpRaiseOnRelease = Block(2);
  fixture::Caught caught = SweepCatching(kEpoch + kLimit + 1);
  ASSERT_TRUE(caught.bRaised);
  EXPECT_EQ((DWORD)EXCEPTION_ACCESS_VIOLATION, caught.dwCode);
  EXPECT_TRUE(fixture::LockIsFree());
  EXPECT_EQ(4, reclaimer::Registry.lTopIndex) << "slots 2 and below untouched, 4 retained";
  EXPECT_EQ((std::vector<void *>{Block(5), Block(3)}), ReleasedBlocks());
  EXPECT_EQ(Block(2), Slot(2).lpBlock);
  ASSERT_EQ(0, StackDepth()) << "only the cleared slot 3";
  EXPECT_EQ(3, reclaimer::Registry.lpFreeStack->lpIndexes[0]);

  // Takes the stacked slot 3 at a time that makes it young for the next sweep, which therefore
  // releases just 2 and 1.
  RegisterAt(kEpoch + 1000, Block(30));
  EXPECT_EQ(Block(30), Slot(3).lpBlock);
  g_Edge.lpRaiseOnRelease = (void *)-1;
  ExpectNextSweepCompletes(kEpoch + kLimit + 2);
  EXPECT_EQ((std::vector<void *>{Block(2), Block(1)}), ReleasedBlocks());
}

TEST_F(SweepFailure, AStackThatCannotBeMadeRaisesAfterItsEvent) {
  RegisterMix();
  EnableBits = ErrorEventBit;
  // The stack is made during the sweep, when a freed slot lies below a retained one. Here slot 4
  // has already been kept, so the top settles at 4 with no stack. The armed failure covers one
  // allocation, and the following sweep stacks slots 3, 2 and 1.
  g_Edge.bFailNextAlloc = true;
  g_Edge.dwFailError = ERROR_NOT_ENOUGH_MEMORY;
  fixture::Caught caught = SweepCatching(kEpoch + kLimit + 1);
  ASSERT_TRUE(caught.bRaised);
  EXPECT_EQ((DWORD)ERROR_NOT_ENOUGH_MEMORY, caught.dwCode);
  EXPECT_EQ(1u, recording::EventsWithId(109).size());
  EXPECT_TRUE(fixture::LockIsFree());
  EXPECT_EQ(4, reclaimer::Registry.lTopIndex);
  EXPECT_EQ(nullptr, reclaimer::Registry.lpFreeStack);
  ExpectNextSweepCompletes(kEpoch + kLimit + 2);
  EXPECT_EQ(4, reclaimer::Registry.lTopIndex);
  EXPECT_EQ(2, StackDepth());
}

TEST(FreeSlotStackTest, PushDoublesTheStorageAndAFailedGrowthChangesNothing) {
  // This test has no fixture to reset the recorder, and a failure armed by an earlier test would
  // otherwise reach the allocations here.
  recording::Reset();
  FreeSlotStack *lpStack = nullptr;
  ASSERT_EQ(0u, CreateFreeSlotStack(1, &lpStack));
  EXPECT_EQ(-1, PopFreeSlot(lpStack));
  EXPECT_EQ(0u, PushFreeSlot(lpStack, 7));
  g_Edge.bFailNextReAlloc = true;
  g_Edge.dwFailError = 0x2000f00d;
  // Capacity 1 is used up by slot 7, so this push must grow the storage. The failure's code comes
  // back and 8 is not stored: the pops below give 9, 7 and then -1 for empty.
  EXPECT_EQ(0x2000f00du, PushFreeSlot(lpStack, 8));
  EXPECT_EQ(1, lpStack->lCapacity);
  EXPECT_EQ(0, FreeSlotDepth(lpStack));
  EXPECT_EQ(0u, PushFreeSlot(lpStack, 9));
  EXPECT_EQ(2, lpStack->lCapacity);
  EXPECT_EQ(9, PopFreeSlot(lpStack));
  EXPECT_EQ(7, PopFreeSlot(lpStack));
  EXPECT_EQ(-1, PopFreeSlot(lpStack));
  DestroyFreeSlotStack(lpStack);
}

}  // namespace
