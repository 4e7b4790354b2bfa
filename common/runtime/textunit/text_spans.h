// Where the scans read: aligned spans and lines (text_lanes.h), and the places in a span.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text_lanes.h"

namespace textunit {
inline namespace TEXTUNIT_ISA {

// True when the cb bytes from p (at most a page) lie in p's page, which is readable when p is.
TEXTUNIT_ALWAYS_INLINE inline bool FitsPage(const void* p, size_t cb) {
  return ((uintptr_t)p & 4095) <= 4096 - cb;
}

namespace aligned {

constexpr uintptr_t kLineBytes = 64;
constexpr uintptr_t kSpanBytes = 32;

TEXTUNIT_ALWAYS_INLINE inline const char* SpanOf(const void* p) {
  return (const char*)((uintptr_t)p & ~(kSpanBytes - 1));
}

TEXTUNIT_ALWAYS_INLINE inline const char* LineOf(const void* p) {
  return (const char*)((uintptr_t)p & ~(kLineBytes - 1));
}

// The places of a span at or after byte cbOffset (0 to 32) of it.
TEXTUNIT_ALWAYS_INLINE inline uint32_t From(uint32_t places, unsigned cbOffset) {
  return cbOffset < 32 ? places & (~0u << cbOffset) : 0;
}

template <typename CharT>
TEXTUNIT_ALWAYS_INLINE inline unsigned OffsetIn(const char* pSpan, const CharT* p) {
  return (unsigned)((const char*)p - pSpan);
}

}  // namespace aligned

}  // namespace TEXTUNIT_ISA
}  // namespace textunit
