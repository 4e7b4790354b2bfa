// Where the scans read: aligned spans and blocks (lanes.h), and the places in a span.
//
// Compiled once for each instruction set of lanes.h, in that build's namespace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lanes.h"

namespace twinery {
namespace TWINERY_ISA {

// True when the cb bytes from p (at most a page) lie in p's page, which is readable when p is.
TWINERY_ALWAYS_INLINE inline bool FitsPage(const void* p, size_t cb) {
  return ((uintptr_t)p & 4095) <= 4096 - cb;
}

namespace blocks {

constexpr uintptr_t kBlockBytes = 64;
constexpr uintptr_t kSpanBytes = 32;

TWINERY_ALWAYS_INLINE inline const char* SpanOf(const void* p) {
  return (const char*)((uintptr_t)p & ~(kSpanBytes - 1));
}

TWINERY_ALWAYS_INLINE inline const char* BlockOf(const void* p) {
  return (const char*)((uintptr_t)p & ~(kBlockBytes - 1));
}

// The places of a span at or after byte cbOffset (0 to 32) of it.
TWINERY_ALWAYS_INLINE inline uint32_t From(uint32_t places, unsigned cbOffset) {
  return cbOffset < 32 ? places & (~0u << cbOffset) : 0;
}

template <typename CharT>
TWINERY_ALWAYS_INLINE inline unsigned OffsetIn(const char* pSpan, const CharT* p) {
  return (unsigned)((const char*)p - pSpan);
}

}  // namespace blocks

}  // namespace TWINERY_ISA
}  // namespace twinery
