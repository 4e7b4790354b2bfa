// Copies of the short runs between occurrences.
//
// Compiled once for each instruction set of lanes.h, in that build's namespace.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lanes.h"

namespace twinery {
namespace TWINERY_ISA {

// Copies cb bytes between blocks that do not overlap. The runs copied here are a few dozen
// bytes: whole 16-byte moves, the last one overlapping the one before, and for shorter runs two
// overlapping moves of the largest size that fits.
TWINERY_ALWAYS_INLINE inline void CopyBytes(char* pWrite, const char* pRead, size_t cb) {
  if (cb >= 16) {
    const char* pLast = pRead + cb - 16;
    char* pWriteLast = pWrite + cb - 16;
    for (; pRead < pLast; pRead += 16, pWrite += 16)
      _mm_storeu_si128((__m128i*)pWrite, _mm_loadu_si128((const __m128i*)pRead));
    _mm_storeu_si128((__m128i*)pWriteLast, _mm_loadu_si128((const __m128i*)pLast));
  } else if (cb >= 8) {
    uint64_t qHead, qTail;
    memcpy(&qHead, pRead, 8);
    memcpy(&qTail, pRead + cb - 8, 8);
    memcpy(pWrite, &qHead, 8);
    memcpy(pWrite + cb - 8, &qTail, 8);
  } else if (cb >= 4) {
    uint32_t dwHead, dwTail;
    memcpy(&dwHead, pRead, 4);
    memcpy(&dwTail, pRead + cb - 4, 4);
    memcpy(pWrite, &dwHead, 4);
    memcpy(pWrite + cb - 4, &dwTail, 4);
  } else {
    for (size_t i = 0; i < cb; ++i) pWrite[i] = pRead[i];
  }
}


}  // namespace TWINERY_ISA
}  // namespace twinery
