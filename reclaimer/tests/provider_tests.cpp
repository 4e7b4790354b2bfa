// The trace provider: registration, and enable requests sent through the callback that the
// library handed to the platform.
#include <windows.h>
#include <evntrace.h>

#include <gtest/gtest.h>

#include "events.h"
#include "provider.h"
#include "registry_fixture.h"

using namespace reclaimer;
using recording::g_Edge;

namespace {

// Drives the provider through the callback and context that it registered with the recording edge,
// then checks the enable state and the events that follow from it. SetUp clears the state and
// registers, Request plays the platform's part, and TearDown unregisters before the base fixture
// finishes. EnableBits, EnableState and ProviderHandle are shared with the library, so a test that
// needs another starting point sets it explicitly. In these tests bit 63 is the keyword of error
// events and bit 62 that of diagnostic ones.
const ULONGLONG kBit63 = 0x8000000000000000ull;
const ULONGLONG kBit62 = 0x4000000000000000ull;

class Provider : public fixture::Registry {
 protected:
  void SetUp() override {
    fixture::Registry::SetUp();
    // Cleared before registering, because the state is global and would otherwise carry over from
    // an earlier test.
    EnableState.ucLevel = 0;
    EnableState.ullMatchAnyKeyword = EnableState.ullMatchAllKeyword = 0;
    EnableState.ulEnabled = 0;
    ASSERT_EQ(0u, RegisterTraceProvider());
  }
  void TearDown() override {
    UnregisterTraceProvider();
    fixture::Registry::TearDown();
  }
  // A request as the platform sends it: through the registered callback and context.
  void Request(ULONG ulCode, UCHAR ucLevel, ULONGLONG ullAny, ULONGLONG ullAll) {
    // Fails clearly when nothing was registered, instead of calling through a null pointer.
    ASSERT_NE(nullptr, g_Edge.pfnCallback);
    g_Edge.pfnCallback(&ProviderGuid, ulCode, ucLevel, ullAny, ullAll, nullptr,
                       g_Edge.lpCallbackContext);
  }
};

TEST_F(Provider, RegistersOnceWithItsGuidAndUnregistersOnce) {
  static const GUID expected = {0x8cb147a0, 0x844a, 0x42f7, {0x9b, 0xf1, 0x04, 0x8c, 0x13, 0xab, 0x8d, 0xa5}};
  EXPECT_EQ(1, g_Edge.iRegisterCalls);
  EXPECT_TRUE(IsEqualGUID(expected, g_Edge.ProviderId));
  EXPECT_EQ(&EnableState, g_Edge.lpCallbackContext);
  EXPECT_EQ(g_Edge.hHandleToGive, ProviderHandle);

  EXPECT_EQ(0u, RegisterTraceProvider());
  EXPECT_EQ(1, g_Edge.iRegisterCalls) << "no second registration";

  // Even when the platform reports an error, the result is passed on and the handle is cleared, so
  // the second call below has nothing left to do.
  g_Edge.ulUnregisterResult = 0x1234;
  EXPECT_EQ(0x1234u, UnregisterTraceProvider());
  EXPECT_EQ(1, g_Edge.iUnregisterCalls);
  EXPECT_EQ(g_Edge.hHandleToGive, g_Edge.hUnregistered);
  EXPECT_EQ(0u, ProviderHandle);
  EXPECT_EQ(0u, UnregisterTraceProvider());
  EXPECT_EQ(1, g_Edge.iUnregisterCalls) << "nothing to unregister";
}

TEST_F(Provider, AFailedRegistrationIsReportedAndLeavesNoHandle) {
  // SetUp has already registered, and a repeated registration returns 0 without reaching the edge,
  // so the prepared failure would not be seen.
  UnregisterTraceProvider();
  g_Edge.ulRegisterResult = ERROR_ACCESS_DENIED;
  EXPECT_EQ((ULONG)ERROR_ACCESS_DENIED, RegisterTraceProvider());
  EXPECT_EQ(0u, ProviderHandle);
}

TEST_F(Provider, EnableRequestsSetEachBitByItsLevelAndKeyword) {
  struct Case {
    const char *lpszWhat;
    UCHAR ucLevel;
    ULONGLONG ullAny, ullAll;
    ULONG ulBits;
  };
  // A bit is set when the level is 0 or at least the event's own, the keyword meets match-any, and
  // it contains all of match-all. Level 1 thus drops errors, which are level 2, but keeps
  // diagnostics. Demanding both keywords drops both bits, because neither event carries the two.
  static const Case cases[] = {
      {"level 2, errors only", 2, kBit63, 0, ErrorEventBit},
      {"level 1 is below the error level", 1, kBit62 | kBit63, 0, DiagnosticEventBit},
      {"level 0 passes both levels", 0, kBit62 | kBit63, 0, ErrorEventBit | DiagnosticEventBit},
      {"level 5, both keywords", 5, kBit62 | kBit63, 0, ErrorEventBit | DiagnosticEventBit},
      {"match-all demands both keywords", 0, kBit62 | kBit63, kBit62 | kBit63, 0},
      {"match-any 0 selects nothing", 0, 0, 0, 0},
      {"match-all equal to the bit's keyword", 4, ~0ull, kBit62, DiagnosticEventBit},
      {"diagnostic keyword only", 2, kBit62, 0, DiagnosticEventBit},
  };
  // Starting from none and from both bits shows that a request clears bits as well as setting
  // them.
  for (ULONG ulBefore : {0ul, (ULONG)(ErrorEventBit | DiagnosticEventBit)}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.lpszWhat);
      SCOPED_TRACE(ulBefore);
      EnableBits = ulBefore;
      Request(EVENT_CONTROL_CODE_ENABLE_PROVIDER, c.ucLevel, c.ullAny, c.ullAll);
      EXPECT_EQ(c.ulBits, EnableBits);
      EXPECT_EQ(1u, EnableState.ulEnabled);
      EXPECT_EQ(c.ucLevel, EnableState.ucLevel);
      EXPECT_EQ(c.ullAny, EnableState.ullMatchAnyKeyword);
      EXPECT_EQ(c.ullAll, EnableState.ullMatchAllKeyword);
    }
  }
}

TEST_F(Provider, EnableLeavesUnownedBitsAndDisableClearsTheWord) {
  EnableBits = 0x100;
  Request(EVENT_CONTROL_CODE_ENABLE_PROVIDER, 0, ~0ull, 0);
  // The provider's two bits make 0x3, added to the foreign 0x100; the disable request then clears
  // the foreign bit too.
  EXPECT_EQ(0x103u, EnableBits);
  // The level and keywords sent here are nonzero to show that disabling ignores them and stores
  // zeros.
  Request(EVENT_CONTROL_CODE_DISABLE_PROVIDER, 3, 5, 6);
  EXPECT_EQ(0u, EnableBits);
  EXPECT_EQ(0u, EnableState.ulEnabled);
  EXPECT_EQ(0, EnableState.ucLevel);
  EXPECT_EQ(0u, EnableState.ullMatchAnyKeyword);
  EXPECT_EQ(0u, EnableState.ullMatchAllKeyword);
}

TEST_F(Provider, CaptureStateAndANullContextChangeNothing) {
  Request(EVENT_CONTROL_CODE_ENABLE_PROVIDER, 2, kBit63, 0);
  Request(EVENT_CONTROL_CODE_CAPTURE_STATE, 0, ~0ull, 0);
  EXPECT_EQ(ErrorEventBit, EnableBits);
  EXPECT_EQ(kBit63, EnableState.ullMatchAnyKeyword);
  // Calls the callback directly, since Request would pass the registered context.
  g_Edge.pfnCallback(&ProviderGuid, EVENT_CONTROL_CODE_DISABLE_PROVIDER, 0, 0, 0, nullptr, nullptr);
  EXPECT_EQ(ErrorEventBit, EnableBits);
  EXPECT_EQ(1u, EnableState.ulEnabled);
}

// The whole road: an enable request through the callback turns on the events that registering
// and sweeping write, on the registered handle; a disable request turns them off again.
TEST_F(Provider, EventsFollowTheEnableState) {
  RegisterAt(fixture::kEpoch, Block(0));
  SweepAt(fixture::kEpoch + 1);
  EXPECT_TRUE(g_Edge.Events.empty()) << "nothing before an enable request";

  Request(EVENT_CONTROL_CODE_ENABLE_PROVIDER, 0, kBit62, 0);
  RegisterAt(fixture::kEpoch, Block(1));
  SweepAt(fixture::kEpoch + 2);
  std::vector<USHORT> ids;
  for (const auto &e : g_Edge.Events) {
    ids.push_back(e.Descriptor.Id);
    EXPECT_EQ(g_Edge.hHandleToGive, e.hProvider);
  }
  // One event for registering, one for the start of the sweep and two slot decisions, because
  // block 0 from before the request is still in the table beside block 1.
  EXPECT_EQ((std::vector<USHORT>{10, 20, 30, 30}), ids);

  Request(EVENT_CONTROL_CODE_DISABLE_PROVIDER, 0, 0, 0);
  // Drops the events of the enabled phase, so that the list shows only what follows the disable
  // request.
  g_Edge.Events.clear();
  RegisterAt(fixture::kEpoch, Block(2));
  SweepAt(fixture::kEpoch + 3);
  EXPECT_TRUE(g_Edge.Events.empty());
}

}  // namespace
