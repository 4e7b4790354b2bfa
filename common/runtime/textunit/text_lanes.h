// The vector registers the text scans are built on, 32 bytes (one span) at a time. Mask() and
// Any() read the sign bit of each byte only. A scan is compiled for the instruction set of its
// file: on SSE2 (two 16-byte registers to a span), which every processor that runs the system
// has, or with AVX2 (one 32-byte register) where the file is built for it. Each build lives in
// its own namespace, TEXTUNIT_ISA (inline in textunit), so that no inline function of one
// build can stand in for the other's at link time.
//
// The words of the scans' comments:
//   span     32 bytes at an address that is a multiple of 32: what one compare takes (text_spans.h).
//   line     two spans, 64 bytes at a multiple of 64 (a cache line): what a walk tests with one
//            branch.
//   stretch  two lines, 128 bytes at a multiple of 128: what the end scan tests with one
//            branch (text_end.h). None of the three crosses a page.
//   places   the bytes of a span where something was found, one bit a byte in a 32-bit mask
//            (a wide character sets both of its bits).
#pragma once

#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstdint>

// Inlined wherever it is called, whatever the compiler would weigh: the scans are built of small
// steps that must stay in their loops' registers. An SSE2 build's steps carry SSE2 themselves,
// so that a file built for any processor (which has SSE2 all the same) can call them.
#if defined(__AVX2__)
#define TEXTUNIT_ISA avx2
#define TEXTUNIT_ALWAYS_INLINE __attribute__((always_inline))
#define TEXTUNIT_VECTOR
#else
#define TEXTUNIT_ISA sse2
#define TEXTUNIT_ALWAYS_INLINE __attribute__((always_inline, target("sse2")))
#define TEXTUNIT_VECTOR __attribute__((target("sse2")))
#endif

namespace textunit {
inline namespace TEXTUNIT_ISA {

#if defined(__AVX2__)

struct Lanes {
  using Vec = __m256i;

  static TEXTUNIT_ALWAYS_INLINE Vec Load(const char* p) { return _mm256_load_si256((const __m256i*)p); }
  static TEXTUNIT_ALWAYS_INLINE Vec LoadU(const char* p) { return _mm256_loadu_si256((const __m256i*)p); }
  static TEXTUNIT_ALWAYS_INLINE void StoreU(char* p, Vec v) { _mm256_storeu_si256((__m256i*)p, v); }
  static TEXTUNIT_ALWAYS_INLINE Vec Zero() { return _mm256_setzero_si256(); }
  // v, as if loaded anew: what was worked out from it before is not reused after.
  static TEXTUNIT_ALWAYS_INLINE Vec Fresh(Vec v) {
    __asm__("" : "+x"(v));
    return v;
  }
  static TEXTUNIT_ALWAYS_INLINE Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  static TEXTUNIT_ALWAYS_INLINE Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static TEXTUNIT_ALWAYS_INLINE uint32_t Mask(Vec v) { return (uint32_t)_mm256_movemask_epi8(v); }
  static TEXTUNIT_ALWAYS_INLINE bool Any(Vec v) { return _mm256_movemask_epi8(v) != 0; }
  static TEXTUNIT_ALWAYS_INLINE Vec Equal(Vec a, Vec b, char) { return _mm256_cmpeq_epi8(a, b); }
  static TEXTUNIT_ALWAYS_INLINE Vec Equal(Vec a, Vec b, wchar_t) { return _mm256_cmpeq_epi16(a, b); }
  // The units of v that hold vCh's character or 0, sifted out for Marks() and Either(): here
  // the lesser of v and v ^ vCh, unsigned, which is 0 there and only there. With a character
  // below 0x80 a byte of it is at or above 0x80 exactly where v's is.
  static TEXTUNIT_ALWAYS_INLINE Vec Sift(Vec v, Vec vCh, char) { return _mm256_min_epu8(_mm256_xor_si256(v, vCh), v); }
  static TEXTUNIT_ALWAYS_INLINE Vec Sift(Vec v, Vec vCh, wchar_t) {
    return _mm256_min_epu16(_mm256_xor_si256(v, vCh), v);
  }
  // Sift() of the span at p, loaded once into a register: the sift reads it twice, and two
  // loads of it would make a line loop wait on loads.
  template <typename CharT>
  static TEXTUNIT_ALWAYS_INLINE Vec SiftAt(const char* p, Vec vCh, CharT) {
    return Sift(Fresh(Load(p)), vCh, CharT());
  }
  // Sift() of the units of v that hold vCh's character with vNextCh's in vNext (v read further
  // on), or 0: the lesser of v and (v ^ vCh) | (vNext ^ vNextCh).
  static TEXTUNIT_ALWAYS_INLINE Vec SiftPair(Vec v, Vec vCh, Vec vNext, Vec vNextCh, char) {
    return _mm256_min_epu8(_mm256_or_si256(_mm256_xor_si256(v, vCh), _mm256_xor_si256(vNext, vNextCh)), v);
  }
  static TEXTUNIT_ALWAYS_INLINE Vec SiftPair(Vec v, Vec vCh, Vec vNext, Vec vNextCh, wchar_t) {
    return _mm256_min_epu16(_mm256_or_si256(_mm256_xor_si256(v, vCh), _mm256_xor_si256(vNext, vNextCh)), v);
  }
  // The marks (sign bits) of what Sift() found in a span; with fHigh also of the bytes at or
  // above 0x80 (the character below 0x80). Either() marks what it found in either of two.
  template <bool fHigh, typename CharT>
  static TEXTUNIT_ALWAYS_INLINE Vec Marks(Vec u) {
    // 1 > u, signed; the 1 is opaque, or it becomes u <= 0 and costs a minimum more.
    return fHigh ? _mm256_cmpgt_epi8(Fresh(_mm256_set1_epi8(1)), u) : Equal(u, Zero(), CharT());
  }
  template <bool fHigh, typename CharT>
  static TEXTUNIT_ALWAYS_INLINE Vec Either(Vec u0, Vec u1) {
    if (fHigh) return Marks<true, CharT>(_mm256_min_epi8(u0, u1));  // signed: at or below 0 in either
    return Marks<false, CharT>(sizeof(CharT) == 1 ? _mm256_min_epu8(u0, u1) : _mm256_min_epu16(u0, u1));
  }
  // Copies of a character in every lane, built from a 32-bit register.
  static TEXTUNIT_ALWAYS_INLINE Vec Splat(char ch) {
    return _mm256_set1_epi32((int)((unsigned)(unsigned char)ch * 0x01010101u));
  }
  static TEXTUNIT_ALWAYS_INLINE Vec Splat(wchar_t ch) {
    return _mm256_set1_epi32((int)((unsigned)(unsigned short)ch * 0x10001u));
  }
};

#else

struct Lanes {
  struct Vec {
    __m128i lo, hi;
  };

  static TEXTUNIT_ALWAYS_INLINE Vec Load(const char* p) {
    return {_mm_load_si128((const __m128i*)p), _mm_load_si128((const __m128i*)(p + 16))};
  }
  static TEXTUNIT_ALWAYS_INLINE Vec LoadU(const char* p) {
    return {_mm_loadu_si128((const __m128i*)p), _mm_loadu_si128((const __m128i*)(p + 16))};
  }
  static TEXTUNIT_ALWAYS_INLINE void StoreU(char* p, Vec v) {
    _mm_storeu_si128((__m128i*)p, v.lo);
    _mm_storeu_si128((__m128i*)(p + 16), v.hi);
  }
  static TEXTUNIT_ALWAYS_INLINE Vec Zero() { return {_mm_setzero_si128(), _mm_setzero_si128()}; }
  // v, as if loaded anew: what was worked out from it before is not reused after.
  static TEXTUNIT_ALWAYS_INLINE Vec Fresh(Vec v) {
    __asm__("" : "+x"(v.lo), "+x"(v.hi));
    return v;
  }
  static TEXTUNIT_ALWAYS_INLINE Vec Or(Vec a, Vec b) { return {_mm_or_si128(a.lo, b.lo), _mm_or_si128(a.hi, b.hi)}; }
  static TEXTUNIT_ALWAYS_INLINE Vec And(Vec a, Vec b) { return {_mm_and_si128(a.lo, b.lo), _mm_and_si128(a.hi, b.hi)}; }
  static TEXTUNIT_ALWAYS_INLINE uint32_t Mask(Vec v) {
    return (uint32_t)_mm_movemask_epi8(v.lo) | (uint32_t)_mm_movemask_epi8(v.hi) << 16;
  }
  static TEXTUNIT_ALWAYS_INLINE bool Any(Vec v) { return _mm_movemask_epi8(_mm_or_si128(v.lo, v.hi)) != 0; }
  static TEXTUNIT_ALWAYS_INLINE Vec Equal(Vec a, Vec b, char) {
    return {_mm_cmpeq_epi8(a.lo, b.lo), _mm_cmpeq_epi8(a.hi, b.hi)};
  }
  static TEXTUNIT_ALWAYS_INLINE Vec Equal(Vec a, Vec b, wchar_t) {
    return {_mm_cmpeq_epi16(a.lo, b.lo), _mm_cmpeq_epi16(a.hi, b.hi)};
  }
  // Sift(), Marks() and Either() as in the AVX2 build. SSE2 has the unsigned minimum of bytes
  // only: a wide span is compared twice, and its marks are what Sift() gives.
  static TEXTUNIT_ALWAYS_INLINE Vec Sift(Vec v, Vec vCh, char) {
    return {_mm_min_epu8(_mm_xor_si128(v.lo, vCh.lo), v.lo), _mm_min_epu8(_mm_xor_si128(v.hi, vCh.hi), v.hi)};
  }
  static TEXTUNIT_ALWAYS_INLINE Vec Sift(Vec v, Vec vCh, wchar_t) {
    return Or(Equal(v, vCh, wchar_t()), Equal(v, Zero(), wchar_t()));
  }
  // Sift() of the span at p. The minimum needs the bytes in a register once; the compares of
  // a wide span take them from memory each.
  static TEXTUNIT_ALWAYS_INLINE Vec SiftAt(const char* p, Vec vCh, char) { return Sift(Fresh(Load(p)), vCh, char()); }
  static TEXTUNIT_ALWAYS_INLINE Vec SiftAt(const char* p, Vec vCh, wchar_t) { return Sift(Load(p), vCh, wchar_t()); }
  static TEXTUNIT_ALWAYS_INLINE Vec SiftPair(Vec v, Vec vCh, Vec vNext, Vec vNextCh, char) {
    const __m128i lo = _mm_or_si128(_mm_xor_si128(v.lo, vCh.lo), _mm_xor_si128(vNext.lo, vNextCh.lo));
    const __m128i hi = _mm_or_si128(_mm_xor_si128(v.hi, vCh.hi), _mm_xor_si128(vNext.hi, vNextCh.hi));
    return {_mm_min_epu8(lo, v.lo), _mm_min_epu8(hi, v.hi)};
  }
  static TEXTUNIT_ALWAYS_INLINE Vec SiftPair(Vec v, Vec vCh, Vec vNext, Vec vNextCh, wchar_t) {
    return Or(And(Equal(v, vCh, wchar_t()), Equal(vNext, vNextCh, wchar_t())), Equal(v, Zero(), wchar_t()));
  }
  template <bool fHigh, typename CharT>
  static TEXTUNIT_ALWAYS_INLINE Vec Marks(Vec u) {
    if (sizeof(CharT) == 2) return u;
    if (fHigh) {
      const Vec vOne = Fresh(Splat((char)1));
      return {_mm_cmpgt_epi8(vOne.lo, u.lo), _mm_cmpgt_epi8(vOne.hi, u.hi)};
    }
    return Equal(u, Zero(), char());
  }
  template <bool fHigh, typename CharT>
  static TEXTUNIT_ALWAYS_INLINE Vec Either(Vec u0, Vec u1) {
    if (sizeof(CharT) == 2 || fHigh) return Or(Marks<fHigh, CharT>(u0), Marks<fHigh, CharT>(u1));
    return Marks<false, char>({_mm_min_epu8(u0.lo, u1.lo), _mm_min_epu8(u0.hi, u1.hi)});
  }
  // Copies of a character in every lane. Built from a 32-bit register: a 16-bit value stored and
  // then loaded 32 bits wide, which is what the compiler makes of _mm_set1_epi16, stalls the load.
  static TEXTUNIT_ALWAYS_INLINE Vec Splat(char ch) {
    __m128i v = _mm_set1_epi32((int)((unsigned)(unsigned char)ch * 0x01010101u));
    return {v, v};
  }
  static TEXTUNIT_ALWAYS_INLINE Vec Splat(wchar_t ch) {
    __m128i v = _mm_set1_epi32((int)((unsigned)(unsigned short)ch * 0x10001u));
    return {v, v};
  }
};

#endif

}  // namespace TEXTUNIT_ISA
}  // namespace textunit
