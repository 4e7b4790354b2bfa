// What the test build of the stand-in (TDHSTANDIN_TEST_KNOBS defined) can be told through the
// environment of the process, read by each first call of a load of the DLL; the installed
// build compiles no knob at all (test_knobs.cpp is not in it, and every use stands in an
// `if constexpr (kTestKnobs)`).
#pragma once

#include "tdh_private.h"

namespace tdhstandin {

#ifdef TDHSTANDIN_TEST_KNOBS
constexpr bool kTestKnobs = true;
#else
constexpr bool kTestKnobs = false;
#endif

// Points settings at the keys, the kept list and the platform DLL that the knobs name.
void ApplyTestKnobs(Settings &settings);

}  // namespace tdhstandin
