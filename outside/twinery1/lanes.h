// The vector registers the scans are built on, 32 bytes (one span) at a time. Mask() and Any()
// read the sign bit of each byte only. The scan code is compiled twice (kernels.cpp): once for
// every processor, on SSE2 (two 16-byte registers to a span), and once with AVX2 (one 32-byte
// register), which runs where the processor has it (module.cpp). Each build lives in its own
// namespace, TWINERY_ISA, so that no inline function of one build can stand in for the other's
// at link time.
//
// The words of the scans' comments:
//   span     32 bytes at an address that is a multiple of 32: what one compare takes (spans.h).
//   block    two spans, 64 bytes at a multiple of 64: what the walk tests with one branch.
//   stretch  two blocks, 128 bytes at a multiple of 128: what the length scan tests with one
//            branch (text_length.h). None of the three crosses a page.
//   places   the bytes of a span where something was found, one bit a byte in a 32-bit mask
//            (a wide character sets both of its bits).
//   piece    the part of a source between two occurrences, copied unchanged.
//   room     where a result is written before its size is known: a buffer that surely holds
//            it, on the stack or the heap (replacing.h, ResultRoom).
//   slack    the bytes past a result that a pass may write in its room, whole moves ending
//            beyond the terminator (kSlackBytes).
#pragma once

#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstdint>

#if !defined(TWINERY_ISA)
#if defined(__AVX2__)
#define TWINERY_ISA avx2
#else
#define TWINERY_ISA sse2
#endif
#endif

// Inlined wherever it is called, whatever the compiler would weigh: the scans are built of small
// steps that must stay in their loops' registers.
#define TWINERY_ALWAYS_INLINE __attribute__((always_inline))

namespace twinery {
namespace TWINERY_ISA {

#if defined(__AVX2__)

struct Lanes {
  using Vec = __m256i;

  // Whether searches walk by pairs (block_sieve.h, Sieve::Next): with one register to a span
  // the second compare costs little.
  static constexpr bool kPairSieve = true;

  static TWINERY_ALWAYS_INLINE Vec Load(const char* p) { return _mm256_load_si256((const __m256i*)p); }
  static TWINERY_ALWAYS_INLINE Vec LoadU(const char* p) { return _mm256_loadu_si256((const __m256i*)p); }
  static TWINERY_ALWAYS_INLINE void StoreU(char* p, Vec v) { _mm256_storeu_si256((__m256i*)p, v); }
  static TWINERY_ALWAYS_INLINE Vec Zero() { return _mm256_setzero_si256(); }
  // v, as if loaded anew: what was worked out from it before is not reused after.
  static TWINERY_ALWAYS_INLINE Vec Fresh(Vec v) {
    __asm__("" : "+x"(v));
    return v;
  }
  static TWINERY_ALWAYS_INLINE Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  static TWINERY_ALWAYS_INLINE Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static TWINERY_ALWAYS_INLINE uint32_t Mask(Vec v) { return (uint32_t)_mm256_movemask_epi8(v); }
  static TWINERY_ALWAYS_INLINE bool Any(Vec v) { return _mm256_movemask_epi8(v) != 0; }
  static TWINERY_ALWAYS_INLINE Vec Equal(Vec a, Vec b, char) { return _mm256_cmpeq_epi8(a, b); }
  static TWINERY_ALWAYS_INLINE Vec Equal(Vec a, Vec b, wchar_t) { return _mm256_cmpeq_epi16(a, b); }
  // Copies of a character in every lane, built from a 32-bit register.
  static TWINERY_ALWAYS_INLINE Vec Splat(char ch) {
    return _mm256_set1_epi32((int)((unsigned)(unsigned char)ch * 0x01010101u));
  }
  static TWINERY_ALWAYS_INLINE Vec Splat(wchar_t ch) {
    return _mm256_set1_epi32((int)((unsigned)(unsigned short)ch * 0x10001u));
  }
};

#else

struct Lanes {
  struct Vec {
    __m128i lo, hi;
  };

  // Whether searches walk by pairs (block_sieve.h, Sieve::Next): on two registers to a span
  // that measured slower, near misses or not.
  static constexpr bool kPairSieve = false;

  static TWINERY_ALWAYS_INLINE Vec Load(const char* p) {
    return {_mm_load_si128((const __m128i*)p), _mm_load_si128((const __m128i*)(p + 16))};
  }
  static TWINERY_ALWAYS_INLINE Vec LoadU(const char* p) {
    return {_mm_loadu_si128((const __m128i*)p), _mm_loadu_si128((const __m128i*)(p + 16))};
  }
  static TWINERY_ALWAYS_INLINE void StoreU(char* p, Vec v) {
    _mm_storeu_si128((__m128i*)p, v.lo);
    _mm_storeu_si128((__m128i*)(p + 16), v.hi);
  }
  static TWINERY_ALWAYS_INLINE Vec Zero() { return {_mm_setzero_si128(), _mm_setzero_si128()}; }
  // v, as if loaded anew: what was worked out from it before is not reused after.
  static TWINERY_ALWAYS_INLINE Vec Fresh(Vec v) {
    __asm__("" : "+x"(v.lo), "+x"(v.hi));
    return v;
  }
  static TWINERY_ALWAYS_INLINE Vec Or(Vec a, Vec b) { return {_mm_or_si128(a.lo, b.lo), _mm_or_si128(a.hi, b.hi)}; }
  static TWINERY_ALWAYS_INLINE Vec And(Vec a, Vec b) { return {_mm_and_si128(a.lo, b.lo), _mm_and_si128(a.hi, b.hi)}; }
  static TWINERY_ALWAYS_INLINE uint32_t Mask(Vec v) {
    return (uint32_t)_mm_movemask_epi8(v.lo) | (uint32_t)_mm_movemask_epi8(v.hi) << 16;
  }
  static TWINERY_ALWAYS_INLINE bool Any(Vec v) { return _mm_movemask_epi8(_mm_or_si128(v.lo, v.hi)) != 0; }
  static TWINERY_ALWAYS_INLINE Vec Equal(Vec a, Vec b, char) {
    return {_mm_cmpeq_epi8(a.lo, b.lo), _mm_cmpeq_epi8(a.hi, b.hi)};
  }
  static TWINERY_ALWAYS_INLINE Vec Equal(Vec a, Vec b, wchar_t) {
    return {_mm_cmpeq_epi16(a.lo, b.lo), _mm_cmpeq_epi16(a.hi, b.hi)};
  }
  // Copies of a character in every lane. Built from a 32-bit register: a 16-bit value stored and
  // then loaded 32 bits wide, which is what the compiler makes of _mm_set1_epi16, stalls the load.
  static TWINERY_ALWAYS_INLINE Vec Splat(char ch) {
    __m128i v = _mm_set1_epi32((int)((unsigned)(unsigned char)ch * 0x01010101u));
    return {v, v};
  }
  static TWINERY_ALWAYS_INLINE Vec Splat(wchar_t ch) {
    __m128i v = _mm_set1_epi32((int)((unsigned)(unsigned short)ch * 0x10001u));
    return {v, v};
  }
};

#endif

}  // namespace TWINERY_ISA
}  // namespace twinery
