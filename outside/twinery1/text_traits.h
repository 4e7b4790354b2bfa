// The narrow and wide forms of the text routines share one body; the scans here serve both.
// They are inline, not the run time's string routines: the texts are short, and a call into
// the run time costs more than the scan.
#pragma once

#include <windows.h>

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace twinery {

// Eight copies of a character. Built from a 32-bit register: a 16-bit value stored and then
// loaded 32 bits wide, which is what the compiler makes of _mm_set1_epi16, stalls the load.
__attribute__((always_inline)) inline __m128i Broadcast(wchar_t ch) {
  return _mm_set1_epi32((int)((unsigned)(unsigned short)ch * 0x10001u));
}

// The first character at or after lpsz that is chWanted or the terminator.
__attribute__((always_inline)) inline const char* ScanFor(const char* lpsz, char chWanted) {
  while (*lpsz != 0 && *lpsz != chWanted) ++lpsz;
  return lpsz;
}

// Wide texts are scanned eight characters at a time. The loads are aligned, so none reaches
// into a page past the one that holds the text's end.
__attribute__((always_inline)) inline const wchar_t* ScanFor(const wchar_t* lpsz, wchar_t chWanted) {
  uintptr_t addr = (uintptr_t)lpsz;
  if (addr & 1) {  // characters straddle the aligned blocks: scan one by one
    while (*lpsz != 0 && *lpsz != chWanted) ++lpsz;
    return lpsz;
  }
  const __m128i vWanted = Broadcast(chWanted);
  const __m128i vZero = _mm_setzero_si128();
  const __m128i* pBlock = (const __m128i*)(addr & ~(uintptr_t)15);
  unsigned skip = (unsigned)(addr & 15);  // bytes of the first block that lie before lpsz
  for (;; ++pBlock, skip = 0) {
    __m128i v = _mm_load_si128(pBlock);
    unsigned mask = (unsigned)_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi16(v, vWanted), _mm_cmpeq_epi16(v, vZero)));
    mask &= ~0u << skip;
    if (mask != 0) return (const wchar_t*)((const char*)pBlock + __builtin_ctz(mask));
  }
}

// Characters before the terminator.
template <typename CharT>
size_t LengthOf(const CharT* lpsz) {
  return (size_t)(ScanFor(lpsz, CharT(0)) - lpsz);
}

// Whether lpszToken stands at lpszAt (the text is terminated, so the compare stops in it).
template <typename CharT>
__attribute__((always_inline)) inline bool StandsAt(const CharT* lpszAt, const CharT* lpszToken) {
  while (*lpszToken != 0 && *lpszAt == *lpszToken) {
    ++lpszAt;
    ++lpszToken;
  }
  return *lpszToken == 0;
}

// The first occurrence of lpszToken (not empty) in lpszText, or null.
template <typename CharT>
__attribute__((always_inline)) inline const CharT* FindFirst(const CharT* lpszText,
                                                             const CharT* lpszToken) {
  for (;; ++lpszText) {
    lpszText = ScanFor(lpszText, *lpszToken);
    if (*lpszText == 0) return nullptr;
    if (StandsAt(lpszText, lpszToken)) return lpszText;
  }
}

// Wide texts, eight characters at a time: a place is a candidate only where both the token's
// first and second characters stand (the texts searched here are dense in their tokens' first
// character, the caret, and every false start costs a mispredicted branch). Aligned loads, as
// in ScanFor.
__attribute__((always_inline)) inline const wchar_t* FindFirst(const wchar_t* lpszText,
                                                               const wchar_t* lpszToken) {
  uintptr_t addr = (uintptr_t)lpszText;
  if (lpszToken[1] == 0 || (addr & 1)) return FindFirst<wchar_t>(lpszText, lpszToken);
  const __m128i vFirst = Broadcast(lpszToken[0]);
  const __m128i vSecond = Broadcast(lpszToken[1]);
  const __m128i vZero = _mm_setzero_si128();
  const __m128i* pBlock = (const __m128i*)(addr & ~(uintptr_t)15);
  unsigned valid = ~0u << (unsigned)(addr & 15);  // bytes of the first block at or after the text
  for (;; ++pBlock, valid = ~0u) {
    __m128i v = _mm_load_si128(pBlock);
    unsigned maskEnd = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi16(v, vZero)) & valid;
    unsigned maskFirst = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi16(v, vFirst));
    unsigned maskSecond = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi16(v, vSecond));
    // A first character whose successor matches, or one in the last lane, whose successor
    // lies in the next block.
    unsigned candidates = maskFirst & ((maskSecond >> 2) | 0xC000u) & valid;
    if (maskEnd != 0) candidates &= (1u << __builtin_ctz(maskEnd)) - 1;  // before the end
    while (candidates != 0) {
      unsigned bit = (unsigned)__builtin_ctz(candidates);
      const wchar_t* lpszAt = (const wchar_t*)((const char*)pBlock + bit);
      if (StandsAt(lpszAt, lpszToken)) return lpszAt;
      candidates &= ~(3u << bit);
    }
    if (maskEnd != 0) return nullptr;
  }
}

// Copies cch characters; the runs copied here are a few characters long.
template <typename CharT>
CharT* CopyChars(CharT* pWrite, const CharT* pRead, size_t cch) {
  while (cch-- != 0) *pWrite++ = *pRead++;
  return pWrite;
}

template <typename CharT>
struct TextTraits {
  static size_t Length(const CharT* lpsz) { return LengthOf(lpsz); }
  static const CharT* Find(const CharT* lpszText, const CharT* lpszToken) {
    return FindFirst(lpszText, lpszToken);
  }
};

}  // namespace twinery
