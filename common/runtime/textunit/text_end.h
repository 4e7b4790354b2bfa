// Where a text ends: its terminator, found a span or a stretch at a time (text_lanes.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "text_spans.h"
#include "text_unit.h"

namespace textunit {
inline namespace TEXTUNIT_ISA {

namespace aligned {

// The text's terminator (a wide text at an even address, or a narrow one): its own span and
// the rest of that span's two-line stretch a span at a time, then 128 bytes at a time with
// one branch, and the stretch that holds it a span at a time again. The reads stay in the
// terminator's page: a stretch never crosses a page. With fNoteHigh (narrow texts) also
// *pfHigh: whether a byte above 0x7F stands before the terminator, the bytes of the stretches
// passed gathered into one register.
template <typename CharT, bool fNoteHigh>
TEXTUNIT_ALWAYS_INLINE inline const CharT* ScanToEnd(const CharT* lpsz, bool* pfHigh) {
  constexpr uintptr_t kStretchBytes = 2 * kLineBytes;
  const char* pSpan = SpanOf(lpsz);
  uint32_t live = From(~0u, OffsetIn(pSpan, lpsz));
  uint32_t highs = 0;
  Lanes::Vec vPassed = Lanes::Zero();
  for (;;) {
    const Lanes::Vec v = Lanes::Load(pSpan);
    const uint32_t zeros = Lanes::Mask(Lanes::Equal(v, Lanes::Zero(), CharT())) & live;
    if (zeros != 0) {
      if (fNoteHigh) {
        highs |= Lanes::Mask(v) & live & ((1u << __builtin_ctz(zeros)) - 1);
        *pfHigh = highs != 0 || Lanes::Any(vPassed);
      }
      return (const CharT*)(pSpan + __builtin_ctz(zeros));
    }
    if (fNoteHigh) highs |= Lanes::Mask(v) & live;
    live = ~0u;
    pSpan += kSpanBytes;
    if (((uintptr_t)pSpan & (kStretchBytes - 1)) != 0) continue;
    for (;; pSpan += kStretchBytes) {
      const Lanes::Vec v0 = Lanes::Load(pSpan), v1 = Lanes::Load(pSpan + kSpanBytes);
      const Lanes::Vec v2 = Lanes::Load(pSpan + 2 * kSpanBytes), v3 = Lanes::Load(pSpan + 3 * kSpanBytes);
      const Lanes::Vec vZeros =
          Lanes::Or(Lanes::Or(Lanes::Equal(v0, Lanes::Zero(), CharT()), Lanes::Equal(v1, Lanes::Zero(), CharT())),
                    Lanes::Or(Lanes::Equal(v2, Lanes::Zero(), CharT()), Lanes::Equal(v3, Lanes::Zero(), CharT())));
      if (Lanes::Any(vZeros)) break;
      if (fNoteHigh) vPassed = Lanes::Or(vPassed, Lanes::Or(Lanes::Or(v0, v1), Lanes::Or(v2, v3)));
    }
  }
}

}  // namespace aligned

// The text's terminator.
TEXTUNIT_ALWAYS_INLINE inline const char* EndOf(const char* lpsz) { return aligned::ScanToEnd<char, false>(lpsz, nullptr); }

// A wide text's terminator; one at an odd address, whose characters straddle the spans, a
// character at a time.
TEXTUNIT_ALWAYS_INLINE inline const wchar_t* EndOf(const wchar_t* lpsz) {
  if ((uintptr_t)lpsz & 1) {
    const wchar_t* p = lpsz;
    while (UnitAt(p) != 0) ++p;
    return p;
  }
  return aligned::ScanToEnd<wchar_t, false>(lpsz, nullptr);
}

// A narrow text's terminator, and in *pfHigh whether a byte above 0x7F stands before it.
TEXTUNIT_ALWAYS_INLINE inline const char* EndOfNotingHigh(const char* lpsz, bool* pfHigh) {
  return aligned::ScanToEnd<char, true>(lpsz, pfHigh);
}

// Characters before the terminator of a wide text, for callers that are not scans themselves.
TEXTUNIT_VECTOR inline size_t WideLength(const wchar_t* lpsz) { return (size_t)(EndOf(lpsz) - lpsz); }

}  // namespace TEXTUNIT_ISA
}  // namespace textunit
