// The narrow and wide forms of the text routines share one body; the scans here serve both.
// They are inline, not the run time's string routines: the texts are short, and a call into
// the run time costs more than the scan.
#pragma once

#include <windows.h>

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace twinery {

// The first character at or after lpsz that is chWanted or the terminator.
inline const char* ScanFor(const char* lpsz, char chWanted) {
  while (*lpsz != 0 && *lpsz != chWanted) ++lpsz;
  return lpsz;
}

// Wide texts are scanned eight characters at a time. The loads are aligned, so none reaches
// into a page past the one that holds the text's end.
inline const wchar_t* ScanFor(const wchar_t* lpsz, wchar_t chWanted) {
  uintptr_t addr = (uintptr_t)lpsz;
  if (addr & 1) {  // characters straddle the aligned blocks: scan one by one
    while (*lpsz != 0 && *lpsz != chWanted) ++lpsz;
    return lpsz;
  }
  const __m128i vWanted = _mm_set1_epi16((short)chWanted);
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

// The first occurrence of lpszToken (not empty) in lpszText, or null.
template <typename CharT>
const CharT* FindFirst(const CharT* lpszText, const CharT* lpszToken) {
  const CharT chFirst = *lpszToken;
  for (;; ++lpszText) {
    lpszText = ScanFor(lpszText, chFirst);
    if (*lpszText == 0) return nullptr;
    const CharT* pText = lpszText + 1;
    const CharT* pToken = lpszToken + 1;
    while (*pToken != 0 && *pText == *pToken) {
      ++pText;
      ++pToken;
    }
    if (*pToken == 0) return lpszText;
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
