// The vector registers the scans are built on (the shared text_lanes.h), in the namespace of
// the build that includes them. The scan code is compiled twice (kernels.cpp): once for every
// processor, on SSE2, and once with AVX2, which runs where the processor has it (module.cpp).
//
// The words of the scans' comments, besides text_lanes.h's span, line, stretch and places:
//   piece    the part of a source between two occurrences, copied unchanged.
//   room     where a result is written before its size is known: a buffer that surely holds
//            it, on the stack or the heap (replacing.h, ResultRoom).
//   slack    the bytes past a result that a pass may write in its room, whole moves ending
//            beyond the terminator (kSlackBytes).
#pragma once

#include "text_lanes.h"
#include "text_spans.h"

#define TWINERY_ISA TEXTUNIT_ISA

// Inlined wherever it is called, whatever the compiler would weigh: the scans are built of small
// steps that must stay in their loops' registers.
#define TWINERY_ALWAYS_INLINE __attribute__((always_inline))

namespace twinery {
namespace TWINERY_ISA {

using textunit::FitsPage;
using textunit::Lanes;
namespace aligned {
using namespace textunit::aligned;
}  // namespace aligned

#if defined(__AVX2__)
// Whether searches walk by pairs (line_sieve.h, Sieve::Next): with one register to a span the
// second compare costs little.
constexpr bool kPairSieve = true;
#else
// On two registers to a span the second compare costs more than it saves.
constexpr bool kPairSieve = false;
#endif

}  // namespace TWINERY_ISA
}  // namespace twinery
