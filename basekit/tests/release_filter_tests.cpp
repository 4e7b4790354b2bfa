// The release routines' exception filter under the guard, with exceptions raised directly.
#include "release_filter.h"
#include "seh_guard.h"

#include <gtest/gtest.h>

namespace {

ULONG_PTR __cdecl Raise(void* lpArgs) {
  RaiseException(*(DWORD*)lpArgs, 0, 0, nullptr);
  return 0;
}

// The inner guard filters as the release routines do; the outer one catches whatever passes.
ULONG_PTR __cdecl FilteredRaise(void* lpArgs) {
  DWORD dwCode = 0;
  return SehGuardCall(Raise, lpArgs, BasekitReleaseFilter, nullptr, nullptr, &dwCode) ? dwCode : 1;
}

TEST(ReleaseFilter, AcceptsOnlyCode87) {
  struct {
    DWORD dwRaised;
    bool fFilterCatches;
  } cases[] = {{87, true}, {0xC0000005, false}, {0xC000000D, false}, {86, false}, {0xE0000057, false}};
  for (const auto& c : cases) {
    DWORD dwRaised = c.dwRaised;
    ULONG_PTR uInner = 0;
    DWORD dwOuter = 0;
    BOOL fOuterCaught = SehGuardCall(FilteredRaise, &dwRaised, nullptr, nullptr, &uInner, &dwOuter);
    EXPECT_EQ(!c.fFilterCatches, (bool)fOuterCaught) << std::hex << c.dwRaised;
    if (c.fFilterCatches)
      EXPECT_EQ(87u, uInner);
    else
      EXPECT_EQ(c.dwRaised, dwOuter);
  }
}

}  // namespace
