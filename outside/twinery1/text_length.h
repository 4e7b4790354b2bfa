// Where a text ends: its terminator, found a span or a stretch at a time (lanes.h).
//
// Compiled once for each instruction set of lanes.h, in that build's namespace.
#pragma once

#include <cstddef>

#include "spans.h"
#include "text_unit.h"

namespace twinery {
namespace TWINERY_ISA {

namespace blocks {

// The text's terminator (a wide text at an even address, or a narrow one): its own span and
// the rest of that span's two-block stretch a span at a time, then 128 bytes at a time with
// one branch, and the stretch that holds it a span at a time again. The reads stay in the
// terminator's page: a stretch never crosses a page. With fNoteHigh (narrow texts) also
// *pfHigh: whether a byte above 0x7F stands before the terminator, the bytes of the stretches
// passed gathered into one register.
template <typename CharT, bool fNoteHigh>
TWINERY_ALWAYS_INLINE inline const CharT* ScanToEnd(const CharT* lpsz, bool* pfHigh) {
  constexpr uintptr_t kStretchBytes = 2 * kBlockBytes;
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

template <typename CharT>
TWINERY_ALWAYS_INLINE inline const CharT* EndOf(const CharT* lpsz) {
  return ScanToEnd<CharT, false>(lpsz, nullptr);
}

// A narrow text's terminator, and in *pfHigh whether a byte above 0x7F stands before it.
TWINERY_ALWAYS_INLINE inline const char* EndOfNotingHigh(const char* lpsz, bool* pfHigh) {
  return ScanToEnd<char, true>(lpsz, pfHigh);
}

}  // namespace blocks

// The text's terminator.
TWINERY_ALWAYS_INLINE inline const char* EndOf(const char* lpsz) { return blocks::EndOf(lpsz); }

TWINERY_ALWAYS_INLINE inline const wchar_t* EndOf(const wchar_t* lpsz) {
  if ((uintptr_t)lpsz & 1) {
    const wchar_t* p = lpsz;
    while (textunit::UnitAt(p) != 0) ++p;
    return p;
  }
  return blocks::EndOf(lpsz);
}

// Characters before the terminator of a text that is usually short (a find text, a replacement).
template <typename CharT>
size_t ShortLengthOf(const CharT* lpsz) {
  size_t cch = 0;
  while (textunit::UnitAt(lpsz, cch) != 0) ++cch;
  return cch;
}

}  // namespace TWINERY_ISA
}  // namespace twinery
