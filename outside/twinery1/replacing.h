// Replacing every occurrence of a find text: the passes, and the choice among them (Pass).
//
// Compiled once for each instruction set of lanes.h, in that build's namespace.
#pragma once

#include "block_size.h"
#include "copying.h"
#include "last_error_keeper.h"
#include "occurrence_walk.h"
#include "text_length.h"

namespace twinery {
namespace TWINERY_ISA {

// Bytes that the span pass may write past the result's terminator.
constexpr size_t kSlackBytes = 64;

// Results that fit this many bytes, slack included, are written on the stack first.
constexpr size_t kStackBytes = 2048;

// A find text and its replacement, measured: in characters, and in the bytes that they take.
template <typename CharT>
struct Edit {
  const CharT* lpszFind;
  size_t cchFind, cbFind;
  const CharT* lpszReplacement;
  size_t cchReplacement, cbReplacement;
};

// Whether the find text stands at a place of the source: one 16-byte compare when it is that
// short (the caller makes sure that the sixteen bytes may be read); with fShort the caller
// knows that it is.
template <typename CharT, bool fShort = false>
class FindTest {
 public:
  // The find text is read straight where its sixteen bytes lie in its page (what lies past it
  // is masked), else from a copy; a copy read back whole would wait for the moves that made it.
  explicit FindTest(const Edit<CharT>& edit) : m_lpszFind(edit.lpszFind), m_cb(edit.cbFind) {
    if (m_cb > 16) return;
    m_vMask = _mm_loadu_si128((const __m128i*)(kLeadingOnes + 16 - m_cb));
    if (FitsPage(m_lpszFind, 16)) {
      m_v = _mm_loadu_si128((const __m128i*)m_lpszFind);
    } else {
      char rgb[16] = {};
      CopyBytes(rgb, (const char*)m_lpszFind, m_cb);
      m_v = _mm_loadu_si128((const __m128i*)rgb);
    }
  }

  // Every byte of the find text equal: none under the mask unequal.
  TWINERY_ALWAYS_INLINE bool At(const char* p) const {
    if (fShort || __builtin_expect(m_cb <= 16, 1)) {
      const __m128i vEqual = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)p), m_v);
#if defined(__AVX2__)
      return _mm_testc_si128(vEqual, m_vMask) != 0;  // SSE4.1, which every AVX2 processor has
#else
      return _mm_movemask_epi8(_mm_andnot_si128(vEqual, m_vMask)) == 0;
#endif
    }
    return AtSlowly(p);
  }

 private:
  // Kept out of the pass's loop, which runs short of registers on this processor family.
  __attribute__((noinline)) bool AtSlowly(const char* p) const { return MatchAt((const CharT*)p, m_lpszFind, 0) != 0; }

  // Sixteen bytes of ones, then sixteen of zeros: the mask of the first n bytes starts n bytes
  // before the zeros.
  static constexpr unsigned char kLeadingOnes[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

  const CharT* m_lpszFind;
  size_t m_cb;
  __m128i m_v = _mm_setzero_si128(), m_vMask = _mm_setzero_si128();
};

// The replacement, written at a place: one 32-byte move when it is that short (what the move
// writes past it is written again behind it); with fShort the caller knows that it is.
template <typename CharT, bool fShort = false>
class ReplacementWriter {
 public:
  // Read straight where its 32 bytes lie in its page (what the move carries past it is written
  // again as well), else from a copy.
  explicit ReplacementWriter(const Edit<CharT>& edit)
      : m_lpszReplacement(edit.lpszReplacement), m_cb(edit.cbReplacement) {
    if (m_cb <= 32 && FitsPage(m_lpszReplacement, 32)) {
      m_v = Lanes::LoadU((const char*)m_lpszReplacement);
      return;
    }
    alignas(32) char rgb[32] = {};
    if (m_cb <= 32) CopyBytes(rgb, (const char*)m_lpszReplacement, m_cb);
    m_v = Lanes::Load(rgb);
  }

  TWINERY_ALWAYS_INLINE void At(char* p) const {
    if (fShort || __builtin_expect(m_cb <= 32, 1)) {
      Lanes::StoreU(p, m_v);
    } else {
      AtSlowly(p);
    }
  }

 private:
  __attribute__((noinline)) void AtSlowly(char* p) const { CopyBytes(p, (const char*)m_lpszReplacement, m_cb); }

  const CharT* m_lpszReplacement;
  size_t m_cb;
  Lanes::Vec m_v;
};

// Whether the passes may read the source up to 64 bytes past its terminator (at lpszEnd) and
// stay inside its page.
inline bool SpansMayRead(const void* lpszEnd) { return FitsPage(lpszEnd, 64); }

// The spans before the terminator's that a pass stopped short of its end leaves to its caller.
constexpr size_t kTailSpans = 2;

// Whether a source (its terminator at lpszEnd) has a span of its own before the ones a pass
// stopped short of its end leaves.
inline bool SpansReachPastTheTail(const void* lpszSource, const void* lpszEnd) {
  return aligned::SpanOf(lpszEnd) - aligned::SpanOf(lpszSource) > (ptrdiff_t)(kTailSpans * aligned::kSpanBytes);
}

// The pass for a wide source at an even address, or a narrow one with no byte above 0x7F in it
// or in the find text (so that every byte is a character, whatever the code page), whose
// terminator is at lpszEnd. Every span of the source is moved whole to its place in the result,
// and compared at once for the find text's first character followed by its second (read 32
// bytes from one character on). Each place so found before the terminator, in order, where the
// find text stands and no earlier occurrence reaches, is an occurrence: its replacement is
// written over what its span wrote, and the rest of the span is moved again behind it.
//
// Writes at most kSlackBytes past the result's terminator. Reads aligned spans up to the
// source's terminator, and 34 bytes from places at or before it: the source must end where
// SpansMayRead allows. Returns the place of the result's terminator (not written). fShort
// (Pass::kSpansShortEdit): the find text has two characters or more and fits one compare, the
// replacement one move; that copy of the pass tests no lengths in its loop, and reads the
// second character from a fixed place.
//
// With fWhole false the pass stops kTailSpans spans before the terminator's span (the source
// reaches past them: SpansReachPastTheTail), sets *ppRest to where the rest of the source
// starts and returns that place's position in the result; the rest is the caller's. For an
// fShort edit whose replacement is no shorter than its find text it then writes nothing past
// the result's own bytes, which lets the result be written straight into its block.
template <bool fShort, bool fWhole = true, typename CharT>
CharT* ReplaceBySpansOf(CharT* lpszOut, const CharT* lpszSource, const CharT* lpszEnd, const Edit<CharT>& edit,
                        const CharT** ppRest = nullptr) {
  const bool fOneChar = !fShort && edit.cchFind == 1;
  constexpr uint32_t kCharBits = sizeof(CharT) == 1 ? ~0u : 0x55555555u;  // a mask bit for each character
  const Lanes::Vec vFirst = Lanes::Splat(textunit::UnitAt(edit.lpszFind));
  const Lanes::Vec vSecond = Lanes::Splat(textunit::UnitAt(edit.lpszFind, fOneChar ? 0 : 1));
  const size_t cbNext = fOneChar ? 0 : sizeof(CharT);
  const FindTest<CharT, fShort> find(edit);
  const ReplacementWriter<CharT, fShort> replacement(edit);
  const size_t cbFind = edit.cbFind;
  const ptrdiff_t cbGrowth = (ptrdiff_t)edit.cbReplacement - (ptrdiff_t)edit.cbFind;

  const char* const pSource = (const char*)lpszSource;
  ptrdiff_t cbShift = (char*)lpszOut - pSource;  // from a source byte to its place in the result
  const char* pResume = pSource;                 // where the next occurrence may start

  // One span (live: its bytes of the source before the terminator): moved whole, unless an
  // occurrence reaches into it, then its occurrences taken.
  auto span = [&](const char* pSpan, uint32_t live) TWINERY_ALWAYS_INLINE {
    const Lanes::Vec v = Lanes::Load(pSpan);
    if (pSpan >= pResume) Lanes::StoreU((char*)(pSpan + cbShift), v);
    const Lanes::Vec vStarts =
        Lanes::And(Lanes::Equal(v, vFirst, CharT()), Lanes::Equal(Lanes::LoadU(pSpan + cbNext), vSecond, CharT()));
    uint32_t starts = Lanes::Mask(vStarts) & live;
    if (__builtin_expect(starts == 0, 1)) return;
    starts &= kCharBits;
    while (starts != 0) {
      const char* pAt = pSpan + __builtin_ctz(starts);
      starts &= starts - 1;
      if (pAt >= pResume && find.At(pAt)) {
        replacement.At((char*)(pAt + cbShift));
        cbShift += cbGrowth;
        pResume = pAt + cbFind;
        Lanes::StoreU((char*)(pResume + cbShift), Lanes::LoadU(pResume));
      }
    }
  };

  // The first span, which the source may start inside, is copied from the source's start. The
  // spans up to the terminator's are taken whole; of that one, its bytes before the terminator.
  const char* pSpan = aligned::SpanOf(pSource);
  const char* const pLastSpan = aligned::SpanOf(lpszEnd);
  const uint32_t liveFirst = aligned::From(~0u, (unsigned)(pSource - pSpan));
  const uint32_t liveLast = (1u << (unsigned)((const char*)lpszEnd - pLastSpan)) - 1;
  CopyBytes((char*)lpszOut, pSource, (size_t)(pSpan + aligned::kSpanBytes - pSource));
  if constexpr (!fWhole) {
    // The last write of a span before pTail ends at most 15 + 32 bytes past it (an occurrence
    // that starts in it, and the move behind it), short of the terminator's span.
    const char* const pTail = pLastSpan - kTailSpans * aligned::kSpanBytes;
    span(pSpan, liveFirst);
    for (pSpan += aligned::kSpanBytes; pSpan < pTail; pSpan += aligned::kSpanBytes) span(pSpan, ~0u);
    const char* const pRest = pResume > pTail ? pResume : pTail;
    *ppRest = (const CharT*)pRest;
    return (CharT*)(pRest + cbShift);
  }
  if (pSpan == pLastSpan) {
    span(pSpan, liveFirst & liveLast);
  } else {
    span(pSpan, liveFirst);
    for (pSpan += aligned::kSpanBytes; pSpan != pLastSpan; pSpan += aligned::kSpanBytes) span(pSpan, ~0u);
    span(pLastSpan, liveLast);
  }
  return (CharT*)((const char*)lpszEnd + cbShift);
}

// Writes the pieces of a source between occurrences, and a replacement at each, into a block
// of room: exactly, byte for byte.
template <typename CharT>
class PieceWriter {
 public:
  PieceWriter(void* lpOut, const CharT* lpszSource, const Edit<CharT>& edit)
      : m_pWrite((char*)lpOut), m_pRead((const char*)lpszSource), m_edit(edit) {}

  // The piece up to an occurrence, then its replacement.
  TWINERY_ALWAYS_INLINE void Occurrence(const CharT* lpszAt) {
    PieceUpTo(lpszAt);
    CopyBytes(m_pWrite, (const char*)m_edit.lpszReplacement, m_edit.cbReplacement);
    m_pWrite += m_edit.cbReplacement;
    m_pRead += m_edit.cbFind;
  }

  // The piece up to p; returns where the writing stands.
  TWINERY_ALWAYS_INLINE CharT* PieceUpTo(const CharT* p) {
    const size_t cb = (size_t)((const char*)p - m_pRead);
    CopyBytes(m_pWrite, m_pRead, cb);
    m_pWrite += cb;
    m_pRead += cb;
    return (CharT*)m_pWrite;
  }

 private:
  char* m_pWrite;
  const char* m_pRead;
  const Edit<CharT>& m_edit;
};

// The pass for any source (the scalar one): the walk of the occurrences (occurrence_walk.h),
// each piece between them copied as the walk passes it. Writes nothing past the result.
// Returns the place of the result's terminator (not written). Kept out of line: inlined into
// Replaced, it slows the span pass's path there.
template <typename CharT>
__attribute__((noinline)) CharT* ReplaceByWalk(CharT* lpszOut, const CharT* lpszSource, const Edit<CharT>& edit, Characters<CharT>& chars) {
  PieceWriter<CharT> writer(lpszOut, lpszSource, edit);
  const CharT* lpszEnd = Walk(
      lpszSource, edit.lpszFind,
      [&](const CharT* lpszAt, size_t) TWINERY_ALWAYS_INLINE {
        writer.Occurrence(lpszAt);
        return true;
      },
      chars);
  return writer.PieceUpTo(lpszEnd);
}

// Occurrences of the find text in the source.
template <typename CharT>
size_t CountOccurrences(const CharT* lpszSource, const Edit<CharT>& edit, Characters<CharT>& chars) {
  size_t cFound = 0;
  Walk(
      lpszSource, edit.lpszFind,
      [&](const CharT*, size_t) TWINERY_ALWAYS_INLINE {
        ++cFound;
        return true;
      },
      chars);
  return cFound;
}

// Where a result is written: a stack buffer, or a heap block with the slack that a pass may
// write past the result. Close() hands over an exactly sized block of the heap it was opened on.
class ResultRoom {
 public:
  ResultRoom() = default;
  ResultRoom(const ResultRoom&) = delete;
  ResultRoom& operator=(const ResultRoom&) = delete;
  ~ResultRoom() {
    if (m_pHeapRoom != nullptr) HeapFree(m_hHeap, 0, m_pHeapRoom);
  }

  // Room for cb bytes and the slack, or null (last error set). A result that fits in 32 bits of
  // bytes while its slack does not cannot be allocated either.
  char* Open(HANDLE hHeap, size_t cb) {
    m_hHeap = hHeap;
    if (cb <= kStackBytes - kSlackBytes) return m_rgbStack;
    SIZE_T cbRoom;
    if (!BlockBytes(cb, 1, kSlackBytes, &cbRoom)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    m_pHeapRoom = (char*)HeapAlloc(hHeap, 0, cbRoom);
    if (m_pHeapRoom == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // no reason promised
    return m_pHeapRoom;
  }

  // The first cb bytes of the room in a block of their own size, or null (last error set).
  void* Close(size_t cb) {
    if (m_pHeapRoom != nullptr) {
      void* p;
      {
        LastErrorKeeper keepCallersError;  // a block that cannot shrink where it is says why
        p = HeapReAlloc(m_hHeap, HEAP_REALLOC_IN_PLACE_ONLY, m_pHeapRoom, cb);
      }
      if (p != nullptr) {
        m_pHeapRoom = nullptr;
        return p;
      }
    }
    void* p = HeapAlloc(m_hHeap, 0, cb);
    if (p == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    CopyBytes((char*)p, m_pHeapRoom != nullptr ? m_pHeapRoom : m_rgbStack, cb);
    return p;
  }

 private:
  HANDLE m_hHeap = nullptr;
  char* m_pHeapRoom = nullptr;
  alignas(32) char m_rgbStack[kStackBytes];
};

// The bytes of the result of cOccurrences replacements in a source of cchSource characters,
// terminator included, in *pcb: false, and *pcb untouched, when they do not fit in 32 bits.
// The occurrences do not overlap, so what is kept of the source is no longer than it.
template <typename CharT>
bool ResultBytes(size_t cchSource, const Edit<CharT>& edit, uint64_t cOccurrences, SIZE_T* pcb) {
  SIZE_T cbKept;
  return BlockBytes((uint64_t)cchSource - cOccurrences * edit.cchFind + 1, sizeof(CharT), 0, &cbKept) &&
         BlockBytes(cOccurrences, edit.cbReplacement, cbKept, pcb);
}

// How a replacement is made. A short source is walked once for its occurrences, which it keeps,
// and its result written straight into a block of its size (ReplacedShort). A longer one whose
// replacement is as long as its find text has the result's size already, and is written into a
// block of that size by the span pass and, over its last spans, the walk pass
// (ReplacedSameLength). Any other source, or a short one with more occurrences than are kept,
// is written by one pass into room that its result surely fits (ResultRoom), then moved or
// trimmed into an exactly sized block:
//   kSpansShortEdit, kSpans  the span pass (ReplaceBySpansOf), for every source whose
//                            characters lie whole in its spans and whose end the spans may
//                            read past; kSpansShortEdit when the find text fits one compare
//                            and the replacement one move, which nearly every edit does;
//   kWalk                    the walk pass (ReplaceByWalk), for the rest: a wide source at an
//                            odd address, a narrow one with a byte above 0x7F (in it or in the
//                            find text), or one ending where the spans may not read past.
// Each pass and threshold earns its place on the benchmark's texts (the sample date template,
// and it repeated 2 to 64 times): the short pass on short sources, the short-edit copy of the
// span pass on long ones.
enum class Pass { kSpansShortEdit, kSpans, kWalk };

// Sources of up to this many bytes, with up to kShortMaxKept occurrences, take the short pass.
constexpr size_t kShortSourceMaxBytes = 512;
constexpr size_t kShortMaxKept = 32;

// The short-edit copy of the span pass: the most bytes of the find text (one 16-byte compare)
// and of the replacement (one 32-byte move).
constexpr size_t kShortEditMaxFindBytes = 16;
constexpr size_t kShortEditMaxReplacementBytes = 32;

// A replacement that grows the text has room as if the whole source were occurrences, unless
// that is more than a quarter and this many characters beyond the source: then its
// occurrences are counted first. A walk measured cheaper than such a room: under Wine a large
// block comes from the system afresh, page faults and all, on every call.
constexpr size_t kUncountedGrowthChars = 4096;

// The pass for a source (lpszEnd: its terminator; fHigh: a narrow source may hold a byte above
// 0x7F) when it does not take the short one.
template <typename CharT>
Pass PassFor(const CharT* lpszSource, const CharT* lpszEnd, bool fHigh, const Edit<CharT>& edit) {
  bool fSpans = SpansMayRead(lpszEnd);
  if constexpr (sizeof(CharT) == sizeof(wchar_t)) {
    fSpans = fSpans && ((uintptr_t)lpszSource & 1) == 0;
  } else {
    fSpans = fSpans && !fHigh && !narrow::HasHighByte(edit.lpszFind);
  }
  if (!fSpans) return Pass::kWalk;
  if (edit.cchFind >= 2 && edit.cbFind <= kShortEditMaxFindBytes && edit.cbReplacement <= kShortEditMaxReplacementBytes)
    return Pass::kSpansShortEdit;
  return Pass::kSpans;
}

// The replaced text of a short source, written straight into an exactly sized block of the
// default heap: one walk keeps the occurrences, which give the result's size, and the pieces
// between them are copied. Null with *pfTooMany when the source holds more occurrences than
// are kept (a pass into room takes it then), or with the last error set.
template <typename CharT>
CharT* ReplacedShort(HANDLE hHeap, const CharT* lpszSource, const CharT* lpszEnd, const Edit<CharT>& edit,
                     Characters<CharT>& chars, bool* pfTooMany) {
  const CharT* rgpKept[kShortMaxKept];
  size_t cKept = 0;
  bool fTooMany = false;
  Walk(
      lpszSource, edit.lpszFind,
      [&](const CharT* lpszAt, size_t) TWINERY_ALWAYS_INLINE {
        if (cKept == kShortMaxKept) {
          fTooMany = true;
          return false;
        }
        rgpKept[cKept++] = lpszAt;
        return true;
      },
      chars);
  *pfTooMany = fTooMany;
  if (fTooMany) return nullptr;
  SIZE_T cbResult;
  if (!ResultBytes((size_t)(lpszEnd - lpszSource), edit, cKept, &cbResult)) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return nullptr;
  }
  CharT* lpszResult = (CharT*)HeapAlloc(hHeap, 0, cbResult);
  if (lpszResult == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // HeapAlloc does not promise a reason of its own
    return nullptr;
  }
  PieceWriter<CharT> writer(lpszResult, lpszSource, edit);
  for (size_t i = 0; i < cKept; ++i) writer.Occurrence(rgpKept[i]);
  writer.PieceUpTo(lpszEnd + 1);  // the terminator too
  return lpszResult;
}

// The replaced text of a source whose find text and replacement are of one length (a
// kSpansShortEdit edit, the source reaching past the tail: SpansReachPastTheTail), written
// straight into a block of the source's size: the span pass up to the tail, the walk pass on it.
template <typename CharT>
CharT* ReplacedSameLength(HANDLE hHeap, const CharT* lpszSource, const CharT* lpszEnd, const Edit<CharT>& edit,
                          Characters<CharT>& chars) {
  CharT* lpszResult = (CharT*)HeapAlloc(hHeap, 0, (size_t)((const char*)(lpszEnd + 1) - (const char*)lpszSource));
  if (lpszResult == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // HeapAlloc does not promise a reason of its own
    return nullptr;
  }
  const CharT* lpszRest;
  CharT* lpOut = ReplaceBySpansOf<true, false>(lpszResult, lpszSource, lpszEnd, edit, &lpszRest);
  *ReplaceByWalk(lpOut, lpszRest, edit, chars) = 0;
  return lpszResult;
}

// The find text and the replacement, measured. Their byte sizes are the distances from their
// starts to their terminators.
template <typename CharT>
Edit<CharT> Measured(const CharT* lpszFind, const CharT* lpszReplacement) {
  const size_t cchFind = ShortLengthOf(lpszFind), cchReplacement = ShortLengthOf(lpszReplacement);
  return {lpszFind, cchFind, (size_t)((const char*)(lpszFind + cchFind) - (const char*)lpszFind), lpszReplacement,
          cchReplacement, (size_t)((const char*)(lpszReplacement + cchReplacement) - (const char*)lpszReplacement)};
}

// The replaced text in a new block of hHeap, exactly sized, or null (last error set). The
// arguments are not null and the find text is not empty.
template <typename CharT>
CharT* Replaced(HANDLE hHeap, const CharT* lpszSource, const CharT* lpszFind, const CharT* lpszReplacement) {
  const Edit<CharT> edit = Measured(lpszFind, lpszReplacement);
  bool fHigh = true;  // a narrow source may hold a byte above 0x7F
  const CharT* lpszEnd;
  if constexpr (sizeof(CharT) == 1) {
    lpszEnd = EndOfNotingHigh(lpszSource, &fHigh);
  } else {
    lpszEnd = EndOf(lpszSource);
  }
  const size_t cchSource = (size_t)(lpszEnd - lpszSource);
  Characters<CharT> chars;
  if ((size_t)((const char*)lpszEnd - (const char*)lpszSource) <= kShortSourceMaxBytes) {
    bool fTooMany;
    CharT* lpszResult = ReplacedShort(hHeap, lpszSource, lpszEnd, edit, chars, &fTooMany);
    if (!fTooMany) return lpszResult;
  }

  const Pass pass = PassFor(lpszSource, lpszEnd, fHigh, edit);
  if (pass == Pass::kSpansShortEdit && edit.cbReplacement == edit.cbFind && SpansReachPastTheTail(lpszSource, lpszEnd))
    return ReplacedSameLength(hHeap, lpszSource, lpszEnd, edit, chars);

  // Room: the source's length when the replacement is no longer than the find text, else as if
  // the source were all occurrences, or counted (kUncountedGrowthChars).
  const uint64_t cOccurrencesAtMost = edit.cchReplacement <= edit.cchFind ? 0 : cchSource / edit.cchFind;
  SIZE_T cbRoom;
  if (!ResultBytes(cchSource, edit, cOccurrencesAtMost, &cbRoom) ||
      cbRoom / sizeof(CharT) > (uint64_t)cchSource + cchSource / 4 + kUncountedGrowthChars) {
    if (!ResultBytes(cchSource, edit, CountOccurrences(lpszSource, edit, chars), &cbRoom)) {
      SetLastError(ERROR_ARITHMETIC_OVERFLOW);
      return nullptr;
    }
  }
  ResultRoom room;
  CharT* lpszOut = (CharT*)room.Open(hHeap, cbRoom);
  if (lpszOut == nullptr) return nullptr;

  CharT* pTerminator;
  switch (pass) {
    case Pass::kSpansShortEdit:
      pTerminator = ReplaceBySpansOf<true>(lpszOut, lpszSource, lpszEnd, edit);
      break;
    case Pass::kSpans:
      pTerminator = ReplaceBySpansOf<false>(lpszOut, lpszSource, lpszEnd, edit);
      break;
    default:
      pTerminator = ReplaceByWalk(lpszOut, lpszSource, edit, chars);
      break;
  }
  *pTerminator = 0;
  return (CharT*)room.Close((size_t)((const char*)(pTerminator + 1) - (const char*)lpszOut));
}

}  // namespace TWINERY_ISA
}  // namespace twinery
