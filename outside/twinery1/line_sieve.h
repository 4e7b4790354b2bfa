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
  // lpszToken has a sieve character: it is not empty. With fPairs, a token of three
  // characters or more is sieved by its second character and a partner: its last character,
  // or the last that lies at most a span after the second. A far partner sieves better than
  // the next character: a text repeats the characters that stand side by side in its tokens
  // (a caret and a letter, a doubled letter), seldom two of them at a long token's distance.
  TWINERY_ALWAYS_INLINE explicit Sieve(const CharT* lpszToken)
      : m_vSieve(Lanes::Splat(textunit::UnitAt(lpszToken, IndexIn(lpszToken)))),
        m_fPair(fPairs && textunit::UnitAt(lpszToken, 1) != 0 && textunit::UnitAt(lpszToken, 2) != 0) {
    size_t iPartner = 1;
    if (m_fPair) {
      iPartner = 2;
      while (iPartner < 1 + kSpanBytes / sizeof(CharT) && textunit::UnitAt(lpszToken, iPartner + 1) != 0) ++iPartner;
    }
    m_vPartner = Lanes::Splat(textunit::UnitAt(lpszToken, iPartner));
    m_cbPartner = (unsigned)((iPartner - 1) * sizeof(CharT));
  }

  // The index of the sieve character in lpszToken.
  TWINERY_ALWAYS_INLINE static size_t IndexIn(const CharT* lpszToken) {
    return textunit::UnitAt(lpszToken, 1) != 0 ? 1 : 0;
  }

  TWINERY_ALWAYS_INLINE uint32_t At(const char* pSpan) const {
    return Lanes::Mask(Lanes::Marks<fWatchHigh, CharT>(Sifted(pSpan)));
  }

  // The first span after pSpan with a place in it; its places in *pPlaces. With fPairs, past
  // pSpan's line, a place of the sieve character counts only where the token's partner (see
  // the constructor) stands at its distance too, unless it would be read from the next page.
  TWINERY_ALWAYS_INLINE const char* Next(const char* pSpan, uint32_t* pPlaces) const {
    if (((uintptr_t)pSpan & kSpanBytes) == 0) {  // the first half of its line: the second half
      if ((*pPlaces = At(pSpan + kSpanBytes)) != 0) return pSpan + kSpanBytes;
    }
    const char* pLine = LineOf(pSpan);
    Lanes::Vec u0, u1;
    if (m_fPair) {
      for (;;) {
        pLine += kLineBytes;
        // The partner is at most a span away: this holds in every line of a page but its last.
        if (FitsPage(pLine, kLineBytes + kSpanBytes)) {
          u0 = PairSifted(pLine);
          u1 = PairSifted(pLine + kSpanBytes);
        } else {  // the partner would be read from the next page
          u0 = Sifted(pLine);
          u1 = Sifted(pLine + kSpanBytes);
        }
        if (Lanes::Any(Lanes::Either<fWatchHigh, CharT>(u0, u1))) break;
      }
    } else {
      pLine += kLineBytes;
      u0 = Sifted(pLine);
      u1 = Sifted(pLine + kSpanBytes);
      while (!Lanes::Any(Lanes::Either<fWatchHigh, CharT>(u0, u1))) {  // the lines without a place
        pLine += kLineBytes;
        u0 = Sifted(pLine);
        u1 = Sifted(pLine + kSpanBytes);
      }
    }
    // The masks are taken of the compares as they are (Lanes::Fresh): told that a wide compare
    // sets both bytes of a character, a compiler may narrow it to bytes and widen it back.
    const uint32_t places0 = Lanes::Mask(Lanes::Fresh(Lanes::Marks<fWatchHigh, CharT>(u0)));
    const uint32_t places1 = places0 != 0 ? 0 : Lanes::Mask(Lanes::Fresh(Lanes::Marks<fWatchHigh, CharT>(u1)));
    if ((*pPlaces = places0) != 0) return pLine;
    *pPlaces = places1;
    return pLine + kSpanBytes;
  }

 private:
  // The span's places, sifted out (Lanes::SiftAt).
  TWINERY_ALWAYS_INLINE Lanes::Vec Sifted(const char* pSpan) const { return Lanes::SiftAt(pSpan, m_vSieve, CharT()); }

  // Sifted(), less the sieve characters without their partner at its distance.
  TWINERY_ALWAYS_INLINE Lanes::Vec PairSifted(const char* pSpan) const {
    return Lanes::SiftPair(Lanes::Fresh(Lanes::Load(pSpan)), m_vSieve, Lanes::LoadU(pSpan + m_cbPartner), m_vPartner,
                           CharT());
  }

  Lanes::Vec m_vSieve, m_vPartner;
  bool m_fPair;
  unsigned m_cbPartner;  // the partner's distance from the sieve character, in bytes
};

}  // namespace aligned

}  // namespace TWINERY_ISA
}  // namespace twinery
