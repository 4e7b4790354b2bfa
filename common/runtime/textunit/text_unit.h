// One unit of a caller's text (a byte, or a wide character) read where it lies. A wide text may
// start at an odd address, as the platform's own text routines allow: its characters are read
// as bytes, which the compiler turns into one plain load (unaligned reads are fine on x86).
#pragma once

#include <cstddef>
#include <cstring>

namespace textunit {

// The unit i places after lpsz.
template <typename CharT>
__attribute__((always_inline)) inline CharT UnitAt(const CharT* lpsz, size_t i = 0) {
  CharT ch;
  memcpy(&ch, (const char*)lpsz + i * sizeof(CharT), sizeof ch);
  return ch;
}

}  // namespace textunit
