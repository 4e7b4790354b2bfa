// The walk over the occurrences of a token in a text, one body for the narrow and wide forms of
// the routines. It is inline, not the run time's string routines: the texts are short, and a
// call into the run time costs more than the scan.
//
// The walk goes over the occurrences left to right, without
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

#include <cstddef>
#include <cstdint>

#include "line_sieve.h"
#include "characters.h"
#include "lanes.h"
#include "text_unit.h"

namespace twinery {
namespace TWINERY_ISA {

// The characters of lpszToken when it stands at lpszAt, from its character iFrom on (the
// ones before are known to stand), else 0. The text is terminated, so the compare stops in it.
// Either text may be a wide one at an odd address.
template <typename CharT>
TWINERY_ALWAYS_INLINE inline size_t MatchAt(const CharT* lpszAt, const CharT* lpszToken, size_t iFrom) {
  using textunit::UnitAt;
  size_t i = iFrom;
  while (UnitAt(lpszToken, i) != 0 && UnitAt(lpszAt, i) == UnitAt(lpszToken, i)) ++i;
  return UnitAt(lpszToken, i) == 0 ? i : 0;
}

// The walk one character at a time: wide texts at odd addresses, whose characters straddle the
// aligned lines of the fast walk. onFound(lpszAt, cchToken) is called for each occurrence and
// returns false to stop; a stopped walk returns null, a finished one the address of the text's
// terminator. lpszToken is not empty.
template <typename CharT, typename OnFound>
TWINERY_ALWAYS_INLINE inline const CharT* WalkByChar(const CharT* lpszText, const CharT* lpszToken,
                                                              OnFound&& onFound) {
  using textunit::UnitAt;
  const CharT chFirst = UnitAt(lpszToken);
  for (const CharT* p = lpszText;;) {
    while (UnitAt(p) != 0 && UnitAt(p) != chFirst) ++p;
    if (UnitAt(p) == 0) return p;
    size_t cchToken = MatchAt(p, lpszToken, 1);
    if (cchToken == 0) {
      ++p;
    } else {
      if (!onFound(p, cchToken)) return nullptr;
      p += cchToken;
    }
  }
}

// The fast walk reads aligned 64-byte lines, which never cross a page: it never reaches into a
// page past the one that holds the text's end, nor before the one that holds its start. In each
// line it looks for one character of the token, the sieve character (the second, which in these
// texts is rarer than the first, the caret), and for the terminator, a span (32 bytes, lanes.h)
// per compare and one branch per line; walking by pairs, it then keeps only the sieve
// characters followed by the token's next one (Sieve::Next). The places found are taken up a
// span (one mask) at a time, each tried as the sieve character of an occurrence.
namespace aligned {

// WalkByChar in lines, for a text whose characters lie whole in the lines (a wide text at an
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
    if (*lpszStart != textunit::UnitAt(lpszToken)) continue;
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

}  // namespace aligned

namespace narrow {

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
      p = aligned::Walk<char, true, fPairs>(p, lpszToken, onFound);
      if (p == nullptr || *p == 0) return p;
      chars.Decide();  // p is the first byte above 0x7F, and starts a character
    }
  }
  if (chars.IsDoubleByte()) return WalkDoubleByte(p, lpszToken, onFound, chars);
  return aligned::Walk<char, false, fPairs>(p, lpszToken, onFound);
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
  return aligned::Walk<wchar_t, false, fPairs>(lpszText, lpszToken, onFound);
}

// The first occurrence of lpszToken (not empty) in lpszText, or null. lpszText starts a
// character. A search walks by pairs where the instruction set makes them cheap (kPairSieve): a long
// text full of near misses of the token then costs little more than one without. The walks of
// the replacements serve short sources or rare ones (replacing.h), which pairs would slow.
template <typename CharT>
TWINERY_ALWAYS_INLINE inline const CharT* FindFirst(const CharT* lpszText, const CharT* lpszToken,
                                                             Characters<CharT>& chars) {
  const CharT* lpszFound = nullptr;
  Walk<kPairSieve>(
      lpszText, lpszToken,
      [&](const CharT* lpszAt, size_t) {
        lpszFound = lpszAt;
        return false;
      },
      chars);
  return lpszFound;
}

}  // namespace TWINERY_ISA
}  // namespace twinery
