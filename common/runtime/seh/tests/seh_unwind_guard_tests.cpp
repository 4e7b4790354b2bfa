// The unwind guard, in frames that real exceptions unwind: caught by the catching guard below
// them, or above them before they are reached.
#include "sehkit/seh_guard_kit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the callbacks saw, in calling order (fixed room: they run during an unwind).
struct Trail {
  int rgiCalls[8];
  int cCalls;
};

struct Layer {
  Trail* lpTrail;
  int iDepth;
};

void __cdecl NoteUnwind(void* lpContext) {
  Layer* lpLayer = (Layer*)lpContext;
  Trail* lpTrail = lpLayer->lpTrail;
  if (lpTrail->cCalls < 8) lpTrail->rgiCalls[lpTrail->cCalls] = lpLayer->iDepth;
  ++lpTrail->cCalls;
}

ULONG_PTR __cdecl Raise(void* lpArgs) {
  RaiseException(*(DWORD*)lpArgs, 0, 0, nullptr);
  return 1;
}

// cGuards guarded frames, one called from the other; the innermost raises dwRaise (when not
// 0), straight away or inside a catching guard of its own.
struct Plan {
  int cGuards;
  DWORD dwRaise;
  bool fCaughtInside;
  Trail trail;
  const void* lpHeadInside;     // the chain's head in the innermost frame
  const void* lpInnermostRecord;
  int cReturned;                // guarded frames that returned
};

__attribute__((noinline)) void Guarded(Plan* lpPlan, int iDepth) {
  Layer layer = {&lpPlan->trail, iDepth};
  SEH_UNWIND_GUARD guard;
  SehUnwindGuardInstall(&guard, NoteUnwind, &layer);
  if (iDepth < lpPlan->cGuards) {
    Guarded(lpPlan, iDepth + 1);
  } else {
    lpPlan->lpHeadInside = SehGuardChainHead();
    lpPlan->lpInnermostRecord = &guard.Record;
    if (lpPlan->dwRaise != 0 && lpPlan->fCaughtInside)
      SehGuardCall(Raise, &lpPlan->dwRaise, nullptr, nullptr, nullptr, nullptr);
    else if (lpPlan->dwRaise != 0)
      RaiseException(lpPlan->dwRaise, 0, 0, nullptr);
  }
  SehUnwindGuardRemove(&guard);
  ++lpPlan->cReturned;
}

ULONG_PTR __cdecl RunPlan(void* lpArgs) {
  Guarded((Plan*)lpArgs, 1);
  return 7;
}

TEST(SehUnwindGuard, CalledOnlyWhenAnExceptionUnwindsItsFrame) {
  struct Case {
    const char* lpszName;
    int cGuards;
    DWORD dwRaise;
    bool fCaughtInside;
    bool fCaughtOutside;
    std::vector<int> calls;  // depths, in calling order
    int cReturned;
  } cases[] = {
      {"no exception", 1, 0, false, false, {}, 1},
      {"caught above the guard", 1, 0xE0000030, true, false, {}, 1},
      {"caught below the guard", 1, 0xE0000031, false, true, {1}, 0},
      {"three guards, innermost first", 3, 0xE0000032, false, true, {3, 2, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lpszName);
    void* lpHead = SehGuardChainHead();
    Plan plan = {c.cGuards, c.dwRaise, c.fCaughtInside, {}, nullptr, nullptr, 0};
    ULONG_PTR uResult = 0;
    DWORD dwCode = 0;
    BOOL fCaught = SehGuardCall(RunPlan, &plan, nullptr, nullptr, &uResult, &dwCode);
    EXPECT_EQ(c.fCaughtOutside, fCaught != FALSE);
    EXPECT_EQ(c.fCaughtOutside ? c.dwRaise : 0u, dwCode);
    EXPECT_EQ(c.fCaughtOutside ? 0u : 7u, uResult);
    ASSERT_LE(plan.trail.cCalls, 8);
    EXPECT_EQ(c.calls, std::vector<int>(plan.trail.rgiCalls, plan.trail.rgiCalls + plan.trail.cCalls));
    EXPECT_EQ(c.cReturned, plan.cReturned);
    EXPECT_EQ(plan.lpInnermostRecord, plan.lpHeadInside) << "the guard heads the chain while installed";
    EXPECT_EQ(lpHead, SehGuardChainHead());
  }
}

}  // namespace
