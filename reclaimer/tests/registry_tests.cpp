// Registration: slot order, table growth, the eight entry points, the registration event and
// a failed growth.
#include <gtest/gtest.h>

#include "events.h"
#include "reclaimer32.h"
#include "registry_fixture.h"

using namespace reclaimer;
using fixture::kEpoch;
using recording::g_Edge;

namespace {

class Registration : public fixture::Registry {};

// The table starts with 32 slots and doubles only when a registration finds it full, so the
// boundaries are checked on both sides: 32 entries fit without a reallocation, the 33rd makes 64
// slots and the 65th makes 128, two reallocations in all.
TEST_F(Registration, FillsSlotsFromZeroAndDoublesTheTableAt33And65) {
  g_Edge.ullNow = kEpoch + 7;
  EXPECT_EQ(Block(0), RC_Register_Default_Process_Heap_Ptr_Unprotected(Block(0)));
  EXPECT_EQ(0, reclaimer::Registry.lTopIndex);
  EXPECT_EQ(Block(0), Slot(0).lpBlock);
  EXPECT_EQ(kEpoch + 7, Slot(0).ullRegistrationTime);

  // These are blocks 0 to 30 again, so Block(0) now sits in slots 0 and 1: a registration does not
  // look for duplicates. One entry plus 31 fills slots 0 to 31 exactly.
  RegisterBlocksAt(kEpoch, 31);
  EXPECT_EQ(31, reclaimer::Registry.lTopIndex);
  EXPECT_EQ(32, reclaimer::Registry.lCapacity);
  EXPECT_EQ(0, g_Edge.iReAllocCalls);

  RegisterAt(kEpoch, Block(32));  // the 33rd
  EXPECT_EQ(32, reclaimer::Registry.lTopIndex);
  EXPECT_EQ(64, reclaimer::Registry.lCapacity);
  EXPECT_EQ(Block(32), Slot(32).lpBlock);
  EXPECT_EQ(Block(0), Slot(0).lpBlock) << "growth must keep the slots";
  EXPECT_EQ(nullptr, Slot(63).lpBlock) << "added slots are zero";

  // 33 entries plus 31 make 64, which fills the grown table without another reallocation.
  RegisterBlocksAt(kEpoch, 31);
  EXPECT_EQ(64, reclaimer::Registry.lCapacity);
  RegisterAt(kEpoch, Block(64));  // the 65th
  EXPECT_EQ(128, reclaimer::Registry.lCapacity);
  EXPECT_EQ(64, reclaimer::Registry.lTopIndex);
  EXPECT_EQ(2, g_Edge.iReAllocCalls);
}

// Each case runs against the same registry without a sweep between, so case n lands in slot n, and
// lIndex serves both as the block number and as the slot to inspect. Local and global blocks store
// a null heap, since their release routines take none.
TEST_F(Registration, EachEntryPointRecordsItsKindHeapAndProtection) {
  HANDLE hPrivate = (HANDLE)0x00badbee;
  struct Case {
    const char *lpszName;
    void *(*pfnRegister)(void *, HANDLE);
    LONG lKind;
    HANDLE hExpectedHeap;  // nullptr; or the default heap / hPrivate as marked below
    bool bDefaultHeap;
    LONG lProtected;
  };
  static const Case cases[] = {
      {"DefaultUnprotected", [](void *p, HANDLE) { return RC_Register_Default_Process_Heap_Ptr_Unprotected(p); }, 0, nullptr, true, 0},
      {"LocalUnprotected", [](void *p, HANDLE) { return RC_Register_Local_Heap_Ptr_Unprotected(p); }, 1, nullptr, false, 0},
      {"GlobalUnprotected", [](void *p, HANDLE) { return RC_Register_Global_Heap_Ptr_Unprotected(p); }, 2, nullptr, false, 0},
      {"PrivateUnprotected", [](void *p, HANDLE h) { return RC_Register_Private_Process_Heap_Ptr_Unprotected(p, h); }, 3, (HANDLE)0x00badbee, false, 0},
      {"DefaultProtected", [](void *p, HANDLE) { return RC_Register_Default_Process_Heap_Ptr_Protected(p); }, 0, nullptr, true, 1},
      {"LocalProtected", [](void *p, HANDLE) { return RC_Register_Local_Heap_Ptr_Protected(p); }, 1, nullptr, false, 1},
      {"GlobalProtected", [](void *p, HANDLE) { return RC_Register_Global_Heap_Ptr_Protected(p); }, 2, nullptr, false, 1},
      {"PrivateProtected", [](void *p, HANDLE h) { return RC_Register_Private_Process_Heap_Ptr_Protected(p, h); }, 3, (HANDLE)0x00badbee, false, 1},
  };
  LONG lIndex = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    // The marker would be overwritten if any call inside the registration set the last error and
    // it was not restored.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(Block(lIndex), c.pfnRegister(Block(lIndex), hPrivate));
    EXPECT_EQ(0xdeadbeefu, GetLastError()) << "a registration leaves the last error alone";
    const HeapPtrSlot &slot = Slot(lIndex);
    EXPECT_EQ(Block(lIndex), slot.lpBlock);
    EXPECT_EQ(c.lKind, slot.lHeapKind);
    // The default heap is only known at run time, so the table marks it with a flag instead of a
    // handle.
    EXPECT_EQ(c.bDefaultHeap ? GetProcessHeap() : c.hExpectedHeap, slot.hHeap);
    EXPECT_EQ(c.lProtected, slot.lProtected);
    ++lIndex;
  }
}

TEST_F(Registration, WritesItsEventOnlyWhileDiagnosticEventsAreEnabled) {
  struct Case {
    ULONG ulBits;
    size_t cEvents;
  };
  static const Case cases[] = {{0, 0}, {ErrorEventBit, 0}, {DiagnosticEventBit, 1},
                               {ErrorEventBit | DiagnosticEventBit, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ulBits);
    // Events are cleared but the registry is not: Block(1) is registered four times and takes a
    // new slot each time, which does not affect the event count.
    g_Edge.Events.clear();
    EnableBits = c.ulBits;
    RegisterAt(kEpoch, Block(1));
    EXPECT_EQ(c.cEvents, g_Edge.Events.size());
  }
}

// The item order is block, kind, heap, protection, registration time. Block and heap are read as
// 32-bit values, so Block(3) arrives as 0x1030; the time has a different digit in every position,
// so swapped or truncated halves would show.
TEST_F(Registration, EventCarriesTheFiveStoredValues) {
  ProviderHandle = 0x77;
  EnableBits = DiagnosticEventBit;
  g_Edge.ullNow = 0x0123456789abcdefull;
  RC_Register_Private_Process_Heap_Ptr_Protected(Block(3), (HANDLE)0x4321);
  ASSERT_EQ(1u, g_Edge.Events.size());
  const recording::WrittenEvent &e = g_Edge.Events[0];
  EXPECT_EQ(0x77u, e.hProvider);
  EXPECT_EQ(10, e.Descriptor.Id);
  ASSERT_EQ(5u, e.ulCount);
  ASSERT_EQ(5u, e.Items.size());
  EXPECT_EQ(std::vector<ULONG>(5, 0), e.Reserved);
  EXPECT_EQ((uint32_t)(uintptr_t)Block(3), e.Item<uint32_t>(0));
  EXPECT_EQ(3, e.Item<int32_t>(1));
  EXPECT_EQ(0x4321u, e.Item<uint32_t>(2));
  EXPECT_EQ(1, e.Item<int32_t>(3));
  EXPECT_EQ(0x0123456789abcdefull, e.Item<uint64_t>(4));
}

// A failed growth: the registry as it was, the lock free, the error event when enabled, and
// the growth failure's code raised non-continuable on the registering thread.
TEST_F(Registration, FailedGrowthLeavesTheRegistryUsable) {
  for (ULONG ulBits : {0ul, (ULONG)ErrorEventBit}) {
    SCOPED_TRACE(ulBits);
    // The previous pass ends with a table of 64 slots, which would not need to grow at the 33rd
    // entry. A new SetUp brings back 32 slots and clears the recorded events.
    SetUp();
    RegisterBlocksAt(kEpoch, 32);
    HeapPtrSlot *lpTable = reclaimer::Registry.lpSlots;
    EnableBits = ulBits;
    g_Edge.bFailNextReAlloc = true;
    g_Edge.dwFailError = 0x2000abcd;
    void *lpResult = nullptr;
    // The raise leaves RegisterAt before the assignment, so lpResult keeps its null. Thirty-two
    // entries fill the table, which makes this call the one that has to grow it.
    fixture::Caught caught = fixture::Catching([&] { lpResult = RegisterAt(kEpoch, Block(40)); });
    EXPECT_TRUE(caught.bRaised);
    EXPECT_EQ(0x2000abcdu, caught.dwCode);
    EXPECT_TRUE(caught.dwFlags & EXCEPTION_NONCONTINUABLE);
    EXPECT_EQ(nullptr, lpResult);
    EXPECT_TRUE(fixture::LockIsFree());
    EXPECT_EQ(31, reclaimer::Registry.lTopIndex);
    EXPECT_EQ(32, reclaimer::Registry.lCapacity);
    EXPECT_EQ(lpTable, reclaimer::Registry.lpSlots);

    auto failures = recording::EventsWithId(114);
    ASSERT_EQ(ulBits ? 1u : 0u, failures.size());
    if (ulBits) {
      EXPECT_EQ(0u, failures[0].ulCount);
      EXPECT_TRUE(failures[0].bNullItems);
    }
    EXPECT_EQ(failures.size(), g_Edge.Events.size()) << "nothing else is written";

    // The provoked failure applied to one reallocation, so this registration grows the table from
    // 32 to 64. It takes slot 32, the one Block(40) would have had, which shows that the failed
    // attempt used up no slot.
    EXPECT_EQ(Block(41), RegisterAt(kEpoch, Block(41)));
    EXPECT_EQ(32, reclaimer::Registry.lTopIndex);
    EXPECT_EQ(64, reclaimer::Registry.lCapacity);
    EXPECT_EQ(Block(41), Slot(32).lpBlock);
    EXPECT_EQ(Block(31), Slot(31).lpBlock);
  }
}

}  // namespace
