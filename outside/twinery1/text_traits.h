// The narrow and wide forms of the text routines share one body; the scans and copies here
// serve both. They are inline, not the run time's string routines: the texts are short, and a
// call into the run time costs more than the scan.
//
// The central scan is a walk over the occurrences of a token in a text: left to right, without
// overlap (the walk resumes behind each occurrence, so "aaa" holds one "aa"), ending at the
// text's terminator. Finding is a walk stopped at the first occurrence; replacing (replacing.h)
// copies the pieces between occurrences as the walk passes them, or, for most sources, makes a
// pass of its own over the same spans.
//
// Narrow texts are in the calling thread's ANSI code page. In a double-byte one a lead byte and
// the byte after it are one character, whatever that byte is ('^' and letters among them), and
// a token stands only where a character starts (see NarrowCharacters).
//
// This header is compiled once for each instruction set of lanes.h, in that build's namespace.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lanes.h"
#include "last_error_keeper.h"

namespace twinery {
namespace TWINERY_ISA {

// The characters of lpszToken when it stands at lpszAt, from its character iFrom on (the
// ones before are known to stand), else 0. The text is terminated, so the compare stops in it.
template <typename CharT>
TWINERY_ALWAYS_INLINE inline size_t MatchAt(const CharT* lpszAt, const CharT* lpszToken, size_t iFrom) {
  size_t i = iFrom;
  while (lpszToken[i] != 0 && lpszAt[i] == lpszToken[i]) ++i;
  return lpszToken[i] == 0 ? i : 0;
}

// The walk one character at a time: wide texts at odd addresses, whose characters straddle the
// aligned blocks of the fast walk. onFound(lpszAt, cchToken) is called for each occurrence and
// returns false to stop; a stopped walk returns null, a finished one the address of the text's
// terminator. lpszToken is not empty.
template <typename CharT, typename OnFound>
TWINERY_ALWAYS_INLINE inline const CharT* WalkByChar(const CharT* lpszText, const CharT* lpszToken,
                                                              OnFound&& onFound) {
  const CharT chFirst = lpszToken[0];
  for (const CharT* p = lpszText;;) {
    while (*p != 0 && *p != chFirst) ++p;
    if (*p == 0) return p;
    size_t cchToken = MatchAt(p, lpszToken, 1);
    if (cchToken == 0) {
      ++p;
    } else {
      if (!onFound(p, cchToken)) return nullptr;
      p += cchToken;
    }
  }
}

// True when the cb bytes from p (at most a page) lie in p's page, which is readable when p is.
TWINERY_ALWAYS_INLINE inline bool FitsPage(const void* p, size_t cb) {
  return ((uintptr_t)p & 4095) <= 4096 - cb;
}

// The fast walk reads aligned 64-byte blocks, which never cross a page: it never reaches into a
// page past the one that holds the text's end, nor before the one that holds its start. In each
// block it looks for one character of the token, the sieve character (the second, which in these
// texts is rarer than the first, the caret), and for the terminator, a span (32 bytes, lanes.h)
// per compare and one branch per block; walking by pairs, it then keeps only the sieve
// characters followed by the token's next one (Sieve::Next). The places found are taken up a
// span (one mask) at a time, each tried as the sieve character of an occurrence.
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

// The places of a span where the sieve character or the terminator stands, a bit per byte (a
// wide character sets both of its bits); with fWatchHigh also every byte above 0x7F (the sign
// bits of the bytes themselves).
template <typename CharT, bool fWatchHigh, bool fPairs>
class Sieve {
 public:
  // lpszToken has a sieve character: it is not empty.
  explicit Sieve(const CharT* lpszToken)
      : m_vSieve(Lanes::Splat(lpszToken[IndexIn(lpszToken)])),
        m_vAfter(Lanes::Splat(fPairs ? lpszToken[IndexIn(lpszToken) + 1] : (CharT)0)),
        m_fPair(fPairs && lpszToken[1] != 0 && lpszToken[2] != 0) {}

  // The index of the sieve character in lpszToken.
  static size_t IndexIn(const CharT* lpszToken) { return lpszToken[1] != 0 ? 1 : 0; }

  TWINERY_ALWAYS_INLINE uint32_t At(const char* pSpan) const { return Lanes::Mask(Hits(pSpan)); }

  // The first span after pSpan with a place in it; its places in *pPlaces. With fPairs, past
  // pSpan's block, a place of the sieve character counts only where the token's character
  // after it stands after it too (tokens of three characters or more), unless that character
  // would be read from the next page.
  TWINERY_ALWAYS_INLINE const char* Next(const char* pSpan, uint32_t* pPlaces) const {
    if (((uintptr_t)pSpan & kSpanBytes) == 0) {  // the first half of its block: the second half
      if ((*pPlaces = At(pSpan + kSpanBytes)) != 0) return pSpan + kSpanBytes;
    }
    for (const char* pBlock = BlockOf(pSpan) + kBlockBytes;; pBlock += kBlockBytes) {
      if (!Lanes::Any(Lanes::Or(Hits(pBlock), Hits(pBlock + kSpanBytes)))) continue;
      Lanes::Vec v0, v1;
      if (m_fPair && FitsPage(pBlock, kBlockBytes + sizeof(CharT))) {
        v0 = PairHits(pBlock);
        v1 = PairHits(pBlock + kSpanBytes);
        if (!Lanes::Any(Lanes::Or(v0, v1))) continue;
      } else {
        v0 = Hits(pBlock);
        v1 = Hits(pBlock + kSpanBytes);
      }
      if ((*pPlaces = Lanes::Mask(v0)) != 0) return pBlock;
      *pPlaces = Lanes::Mask(v1);
      return pBlock + kSpanBytes;
    }
  }

 private:
  TWINERY_ALWAYS_INLINE Lanes::Vec Hits(const char* pSpan) const {
    const Lanes::Vec v = Lanes::Load(pSpan);
    const Lanes::Vec vHits = Lanes::Or(Lanes::Equal(v, m_vSieve, CharT()), Lanes::Equal(v, Lanes::Zero(), CharT()));
    return fWatchHigh ? Lanes::Or(vHits, v) : vHits;
  }

  // Hits() less the sieve characters not followed by the one after them in the token. The
  // span is loaded afresh: kept from Hits(), its compares would be held over the block loop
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

template <typename CharT>
TWINERY_ALWAYS_INLINE inline unsigned OffsetIn(const char* pSpan, const CharT* p) {
  return (unsigned)((const char*)p - pSpan);
}

// WalkByChar in blocks, for a text whose characters lie whole in the blocks (a wide text at an
// even address, or a narrow one). With fWatchHigh (narrow texts, the token all below 0x80) the
// walk also stops at the first byte above 0x7F and returns its address: every byte before it is
// a character of its own, and no occurrence reaches past it.
template <typename CharT, bool fWatchHigh, bool fPairs, typename OnFound>
TWINERY_ALWAYS_INLINE inline const CharT* Walk(const CharT* lpszText, const CharT* lpszToken,
                                                        OnFound& onFound) {
  using TokenSieve = Sieve<CharT, fWatchHigh, fPairs>;
  const size_t iSieve = TokenSieve::IndexIn(lpszToken);
  const TokenSieve sieve(lpszToken);
  const CharT* lpszResume = lpszText;  // where the next occurrence may start
  const char* pSpan = SpanOf(lpszText);
  uint32_t places = From(sieve.At(pSpan), OffsetIn(pSpan, lpszText));
  for (;;) {
    if (places == 0) pSpan = sieve.Next(pSpan, &places);
    const unsigned cbAt = (unsigned)__builtin_ctz(places);
    const CharT* lpszAt = (const CharT*)(pSpan + cbAt);
    const CharT ch = *lpszAt;
    if (ch == 0 || (fWatchHigh && (signed char)ch < 0)) return lpszAt;
    places = From(places, cbAt + sizeof(CharT));
    if ((size_t)(lpszAt - lpszResume) < iSieve) continue;  // it would start before the resume point
    const CharT* lpszStart = lpszAt - iSieve;
    if (*lpszStart != lpszToken[0]) continue;
    size_t cchToken = MatchAt(lpszStart, lpszToken, iSieve + 1);  // the sieve saw one more
    if (cchToken == 0) continue;
    if (!onFound(lpszStart, cchToken)) return nullptr;
    lpszResume = lpszStart + cchToken;  // at or before the terminator
    if (SpanOf(lpszResume) != pSpan) {
      pSpan = SpanOf(lpszResume);
      places = sieve.At(pSpan);
    }
    places = From(places, OffsetIn(pSpan, lpszResume));
  }
}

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

// How the narrow texts of one call divide into characters. Every ANSI code page is single-byte
// below 0x80 (lead bytes lie above it), so while a walk sees only such bytes the question does
// not arise; the thread's code page is asked at the first byte above 0x7F, or at once when the
// token has one, and the answer holds for the rest of the call.
class NarrowCharacters {
 public:
  bool IsDecided() const { return m_state != State::Undecided; }
  bool IsDoubleByte() const { return m_state == State::DoubleByte; }

  // Learns the calling thread's ANSI code page. A code page the platform cannot describe is
  // taken as single-byte; the caller's last-error value is kept either way.
  __attribute__((noinline)) void Decide() {
    CPINFO info;
    BOOL fKnown;
    {
      LastErrorKeeper keepCallersError;
      fKnown = GetCPInfo(CP_THREAD_ACP, &info);
    }
    m_state = State::SingleByte;
    if (!fKnown || info.MaxCharSize != 2) return;  // UTF-8 (4) is self-synchronising
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
      for (unsigned ch = info.LeadByte[i]; ch <= info.LeadByte[i + 1]; ++ch) {
        if (ch >= 0x80) m_rgLeadBits[(ch - 0x80) >> 5] |= 1u << (ch & 31);
      }
    }
    m_state = State::DoubleByte;
  }

  bool IsLead(char ch) const {
    unsigned u = (unsigned char)ch;
    return u >= 0x80 && (m_rgLeadBits[(u - 0x80) >> 5] >> (u & 31) & 1) != 0;
  }

  // Bytes of the character at p: a lead byte and its trail, or one byte (a lead byte just
  // before the terminator is a character of its own).
  size_t CharBytesAt(const char* p) const { return IsLead(p[0]) && p[1] != 0 ? 2 : 1; }

 private:
  enum class State { Undecided, SingleByte, DoubleByte };
  State m_state = State::Undecided;
  uint32_t m_rgLeadBits[4] = {};  // bytes 0x80 to 0xFF
};

// Wide texts need no such knowledge: every character is one unit.
struct WideCharacters {};

template <typename CharT>
struct CharactersOf;
template <>
struct CharactersOf<char> {
  using Type = NarrowCharacters;
};
template <>
struct CharactersOf<wchar_t> {
  using Type = WideCharacters;
};
template <typename CharT>
using Characters = typename CharactersOf<CharT>::Type;

namespace narrow {

TWINERY_ALWAYS_INLINE inline bool IsHigh(char ch) { return (signed char)ch < 0; }

inline bool HasHighByte(const char* lpsz) {
  for (; *lpsz != 0; ++lpsz) {
    if (IsHigh(*lpsz)) return true;
  }
  return false;
}

// True when lpszToken, cut into characters, ends in a lead byte without its trail: such a
// token stands only where the text ends with that lead byte too.
inline bool EndsInLoneLead(const char* lpszToken, const NarrowCharacters& chars) {
  const char* p = lpszToken;
  while (p[0] != 0 && p[chars.CharBytesAt(p)] != 0) p += chars.CharBytesAt(p);
  return chars.IsLead(p[0]) && p[1] == 0;
}

// The walk under a double-byte code page, from a character boundary: one character at a time.
template <typename OnFound>
__attribute__((noinline)) const char* WalkDoubleByte(const char* lpszText, const char* lpszToken, OnFound& onFound,
                                                     const NarrowCharacters& chars) {
  const char chFirst = lpszToken[0];
  const bool fLoneLeadLast = EndsInLoneLead(lpszToken, chars);
  const char* p = lpszText;
  while (*p != 0) {
    if (*p == chFirst) {
      size_t cchToken = MatchAt(p, lpszToken, 1);
      if (cchToken != 0 && (!fLoneLeadLast || p[cchToken] == 0)) {
        if (!onFound(p, cchToken)) return nullptr;
        p += cchToken;
        continue;
      }
    }
    p += chars.CharBytesAt(p);
  }
  return p;
}

// The narrow walk (see WalkByChar), in the characters of the thread's code page.
template <bool fPairs, typename OnFound>
TWINERY_ALWAYS_INLINE inline const char* Walk(const char* lpszText, const char* lpszToken,
                                                       OnFound& onFound, NarrowCharacters& chars) {
  const char* p = lpszText;
  if (!chars.IsDecided()) {
    if (HasHighByte(lpszToken)) {
      chars.Decide();
    } else {
      p = blocks::Walk<char, true, fPairs>(p, lpszToken, onFound);
      if (p == nullptr || *p == 0) return p;
      chars.Decide();  // p is the first byte above 0x7F, and starts a character
    }
  }
  if (chars.IsDoubleByte()) return WalkDoubleByte(p, lpszToken, onFound, chars);
  return blocks::Walk<char, false, fPairs>(p, lpszToken, onFound);
}

}  // namespace narrow

// The walk for either width (see WalkByChar). chars carries what one call has learnt of how its
// texts divide into characters. fPairs: see Sieve::Next.
template <bool fPairs = false, typename OnFound>
TWINERY_ALWAYS_INLINE inline const char* Walk(const char* lpszText, const char* lpszToken,
                                                       OnFound&& onFound, NarrowCharacters& chars) {
  return narrow::Walk<fPairs>(lpszText, lpszToken, onFound, chars);
}

template <bool fPairs = false, typename OnFound>
TWINERY_ALWAYS_INLINE inline const wchar_t* Walk(const wchar_t* lpszText, const wchar_t* lpszToken,
                                                          OnFound&& onFound, WideCharacters&) {
  if ((uintptr_t)lpszText & 1) return WalkByChar(lpszText, lpszToken, onFound);
  return blocks::Walk<wchar_t, false, fPairs>(lpszText, lpszToken, onFound);
}

// The first occurrence of lpszToken (not empty) in lpszText, or null. lpszText starts a
// character. A search walks by pairs where the instruction set makes them cheap (Lanes): a long
// text full of near misses of the token then costs little more than one without. The walks of
// the replacements serve short sources or rare ones (replacing.h), which pairs would slow.
template <typename CharT>
TWINERY_ALWAYS_INLINE inline const CharT* FindFirst(const CharT* lpszText, const CharT* lpszToken,
                                                             Characters<CharT>& chars) {
  const CharT* lpszFound = nullptr;
  Walk<Lanes::kPairSieve>(
      lpszText, lpszToken,
      [&](const CharT* lpszAt, size_t) {
        lpszFound = lpszAt;
        return false;
      },
      chars);
  return lpszFound;
}

// The text's terminator.
TWINERY_ALWAYS_INLINE inline const char* EndOf(const char* lpsz) { return blocks::EndOf(lpsz); }

TWINERY_ALWAYS_INLINE inline const wchar_t* EndOf(const wchar_t* lpsz) {
  if ((uintptr_t)lpsz & 1) {
    const wchar_t* p = lpsz;
    while (*p != 0) ++p;
    return p;
  }
  return blocks::EndOf(lpsz);
}

// Characters before the terminator.
template <typename CharT>
TWINERY_ALWAYS_INLINE inline size_t LengthOf(const CharT* lpsz) {
  return (size_t)(EndOf(lpsz) - lpsz);
}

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

// Copies cch characters and returns the place behind them.
template <typename CharT>
TWINERY_ALWAYS_INLINE inline CharT* CopyChars(CharT* pWrite, const CharT* pRead, size_t cch) {
  CopyBytes((char*)pWrite, (const char*)pRead, cch * sizeof(CharT));
  return pWrite + cch;
}

}  // namespace TWINERY_ISA
}  // namespace twinery
