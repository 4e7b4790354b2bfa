// The narrow and the wide form of every text routine differ only in these calls.
#pragma once

#include <windows.h>

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "chronale.h"
#include "twinery1.h"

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

template <typename CharT>
struct TextTraits;

template <>
struct TextTraits<char> {
  using DateInfo = DateInfoA;

  static size_t Length(const char* lpsz) { return strlen(lpsz); }
  static BOOL Find(const char* lpszText, const char* lpszToken) {
    return FindTextA(lpszText, lpszToken);
  }
  static char* Replace(const char* lpszSource, const char* lpszFind, const char* lpszReplacement) {
    return ReplaceTextA(lpszSource, lpszFind, lpszReplacement);
  }
  static int CalendarInfo(CALTYPE calType, char* lpBuffer, int cchBuffer) {
    return GetCalendarInfoA(LOCALE_USER_DEFAULT, CAL_GREGORIAN, calType, lpBuffer, cchBuffer,
                            nullptr);
  }
};

template <>
struct TextTraits<wchar_t> {
  using DateInfo = DateInfoW;

  static size_t Length(const wchar_t* lpsz) { return WideLength(lpsz); }
  static BOOL Find(const wchar_t* lpszText, const wchar_t* lpszToken) {
    return FindTextW(lpszText, lpszToken);
  }
  static wchar_t* Replace(const wchar_t* lpszSource, const wchar_t* lpszFind,
                          const wchar_t* lpszReplacement) {
    return ReplaceTextW(lpszSource, lpszFind, lpszReplacement);
  }
  static int CalendarInfo(CALTYPE calType, wchar_t* lpBuffer, int cchBuffer) {
    return GetCalendarInfoW(LOCALE_USER_DEFAULT, CAL_GREGORIAN, calType, lpBuffer, cchBuffer,
                            nullptr);
  }
};

// The library's constant empty strings: the failure result of the template routines. Never
// written, never released.
extern const char g_szEmptyA[1];
extern const wchar_t g_szEmptyW[1];

template <typename CharT>
CharT* ConstantEmpty();
template <>
inline char* ConstantEmpty<char>() {
  return const_cast<char*>(g_szEmptyA);
}
template <>
inline wchar_t* ConstantEmpty<wchar_t>() {
  return const_cast<wchar_t*>(g_szEmptyW);
}

}  // namespace chronale
