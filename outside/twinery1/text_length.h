// Where a text ends (the shared end scan), and the length of a short one.
//
// Compiled once for each instruction set of lanes.h, in that build's namespace.
#pragma once

#include <cstddef>

#include "lanes.h"
#include "text_end.h"

namespace twinery {
namespace TWINERY_ISA {

using textunit::EndOf;
using textunit::EndOfNotingHigh;

// Characters before the terminator of a text that is usually short (a find text, a replacement).
template <typename CharT>
size_t ShortLengthOf(const CharT* lpsz) {
  size_t cch = 0;
  while (textunit::UnitAt(lpsz, cch) != 0) ++cch;
  return cch;
}

}  // namespace TWINERY_ISA
}  // namespace twinery
