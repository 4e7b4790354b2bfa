// WideLength: the characters before the terminator of a wide text, eight to a compare (SSE2).
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cwchar>

namespace chronale {

// Characters before the terminator of a wide text. The engine's working texts grow with the
// template, so this reads aligned 16-byte lanes, eight characters to a compare, to the end of
// the text's 64-byte block and then whole blocks with one branch each: never a byte of a page
// past the one that holds the terminator.
__attribute__((target("sse2"))) inline unsigned WideZerosAt(const char* pLane) {
  return (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128((const __m128i*)pLane), _mm_setzero_si128()));
}

__attribute__((target("sse2"))) inline size_t WideLength(const wchar_t* lpsz) {
  if ((uintptr_t)lpsz & 1) return wcslen(lpsz);
  const __m128i vZero = _mm_setzero_si128();
  const char* pLane = (const char*)((uintptr_t)lpsz & ~(uintptr_t)15);
  unsigned hits = WideZerosAt(pLane) & (~0u << ((uintptr_t)lpsz & 15));
  while (hits == 0 && ((uintptr_t)(pLane += 16) & 63) != 0) hits = WideZerosAt(pLane);
  if (hits == 0) {
    for (;; pLane += 64) {
      const __m128i* pBlock = (const __m128i*)pLane;
      __m128i v = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(_mm_load_si128(pBlock), vZero),
                                            _mm_cmpeq_epi16(_mm_load_si128(pBlock + 1), vZero)),
                               _mm_or_si128(_mm_cmpeq_epi16(_mm_load_si128(pBlock + 2), vZero),
                                            _mm_cmpeq_epi16(_mm_load_si128(pBlock + 3), vZero)));
      if (_mm_movemask_epi8(v) != 0) break;
    }
    while ((hits = WideZerosAt(pLane)) == 0) pLane += 16;
  }
  return (size_t)((const wchar_t*)(pLane + __builtin_ctz(hits)) - lpsz);
}

}  // namespace chronale
