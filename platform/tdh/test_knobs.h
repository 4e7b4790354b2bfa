// What the test build of the stand-in (TDHSTANDIN_TEST_KNOBS defined) can be told through the
// environment of the process. The knobs are read once, at the first call of a load of the
// DLL; the installed build compiles no knob at all (test_knobs.cpp is not in it, and every use
// stands in an `if constexpr (kTestKnobs)`).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "provider_list.h"

namespace tdhstandin {

#ifdef TDHSTANDIN_TEST_KNOBS
constexpr bool kTestKnobs = true;
#else
constexpr bool kTestKnobs = false;
#endif

struct TestKnobs {
  std::wstring strRoot;      // TDHSTANDIN_ROOT: a key path under HKEY_CURRENT_USER
  bool bForceStatus;         // TDHSTANDIN_STATUS: the status every call returns
  ULONG ulForcedStatus;
  ULONG cbAtLeast;           // TDHSTANDIN_NEED: the size a buffer must have at least
  ULONG cGrowCalls;          // TDHSTANDIN_GROW: the calls between which the list grows
  bool bKeepLists;           // TDHSTANDIN_CACHE: "0" keeps no list
  std::wstring strPlatform;  // TDHSTANDIN_PLATFORM: a DLL to hand calls to, as outside Wine
};

// The knobs of this load, read from the environment by the first caller.
const TestKnobs &Knobs();

// The providers TDHSTANDIN_GROW adds to this call's answer (none when it is not set).
std::vector<Provider> GrownProviders();

}  // namespace tdhstandin
