// The sieve of the fast walk (occurrence_walk.h): the places of a span where a token's sieve
// character, or the terminator, stands.
//
// Compiled once for each instruction set of lanes.h, in that build's namespace.
#pragma once

#include "lanes.h"
#include "text_unit.h"

namespace twinery {
namespace TWINERY_ISA {

namespace aligned {

// The places of a span where the sieve character or the terminator stands, a bit per byte (a
// wide character sets both of its bits); with fWatchHigh also every byte above 0x7F (the sign
// bits of the bytes themselves).
template <typename CharT, bool fWatchHigh, bool fPairs>
class Sieve {
 public:
  // lpszToken has a sieve character: it is not empty.
  explicit Sieve(const CharT* lpszToken)
      : m_vSieve(Lanes::Splat(textunit::UnitAt(lpszToken, IndexIn(lpszToken)))),
        m_vAfter(Lanes::Splat(fPairs ? textunit::UnitAt(lpszToken, IndexIn(lpszToken) + 1) : (CharT)0)),
        m_fPair(fPairs && textunit::UnitAt(lpszToken, 1) != 0 && textunit::UnitAt(lpszToken, 2) != 0) {}

  // The index of the sieve character in lpszToken.
  static size_t IndexIn(const CharT* lpszToken) { return textunit::UnitAt(lpszToken, 1) != 0 ? 1 : 0; }

  TWINERY_ALWAYS_INLINE uint32_t At(const char* pSpan) const { return Lanes::Mask(Hits(pSpan)); }

  // The first span after pSpan with a place in it; its places in *pPlaces. With fPairs, past
  // pSpan's line, a place of the sieve character counts only where the token's character
  // after it stands after it too (tokens of three characters or more), unless that character
  // would be read from the next page.
  TWINERY_ALWAYS_INLINE const char* Next(const char* pSpan, uint32_t* pPlaces) const {
    if (((uintptr_t)pSpan & kSpanBytes) == 0) {  // the first half of its line: the second half
      if ((*pPlaces = At(pSpan + kSpanBytes)) != 0) return pSpan + kSpanBytes;
    }
    for (const char* pLine = LineOf(pSpan) + kLineBytes;; pLine += kLineBytes) {
      if (!Lanes::Any(Lanes::Or(Hits(pLine), Hits(pLine + kSpanBytes)))) continue;
      Lanes::Vec v0, v1;
      if (m_fPair && FitsPage(pLine, kLineBytes + sizeof(CharT))) {
        v0 = PairHits(pLine);
        v1 = PairHits(pLine + kSpanBytes);
        if (!Lanes::Any(Lanes::Or(v0, v1))) continue;
      } else {
        v0 = Hits(pLine);
        v1 = Hits(pLine + kSpanBytes);
      }
      if ((*pPlaces = Lanes::Mask(v0)) != 0) return pLine;
      *pPlaces = Lanes::Mask(v1);
      return pLine + kSpanBytes;
    }
  }

 private:
  TWINERY_ALWAYS_INLINE Lanes::Vec Hits(const char* pSpan) const {
    const Lanes::Vec v = Lanes::Load(pSpan);
    const Lanes::Vec vHits = Lanes::Or(Lanes::Equal(v, m_vSieve, CharT()), Lanes::Equal(v, Lanes::Zero(), CharT()));
    return fWatchHigh ? Lanes::Or(vHits, v) : vHits;
  }

  // Hits() less the sieve characters not followed by the one after them in the token. The
  // span is loaded afresh: kept from Hits(), its compares would be held over the line loop
  // and crowd its registers.
  TWINERY_ALWAYS_INLINE Lanes::Vec PairHits(const char* pSpan) const {
    const Lanes::Vec v = Lanes::Fresh(Lanes::Load(pSpan));
    const Lanes::Vec vAfter = Lanes::Equal(Lanes::LoadU(pSpan + sizeof(CharT)), m_vAfter, CharT());
    const Lanes::Vec vHits =
        Lanes::Or(Lanes::And(Lanes::Equal(v, m_vSieve, CharT()), vAfter), Lanes::Equal(v, Lanes::Zero(), CharT()));
    return fWatchHigh ? Lanes::Or(vHits, v) : vHits;
  }

  Lanes::Vec m_vSieve, m_vAfter;
  bool m_fPair;
};

}  // namespace aligned

}  // namespace TWINERY_ISA
}  // namespace twinery
