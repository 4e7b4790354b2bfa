// ReplaceTextA / ReplaceTextW: a new default-heap text with every occurrence of a find text
// replaced.
#include "module.h"
#include "text_traits.h"
#include "twinery1.h"

#include <cstdint>
#include <cstring>

namespace {

// The occurrences of lpszFind in lpszSource, found left to right without overlap, and the
// lengths of the source and (when it occurs) of the find text, learnt in the same walk. The
// first kMaxKept positions are kept, so that the copy need not search again; the count goes on
// beyond them. What the walk learnt of the text's characters serves the copy's searches too.
constexpr size_t kMaxKept = 128;

template <typename CharT>
struct Occurrences {
  size_t cFound = 0;
  size_t cchSource = 0;
  size_t cchFind = 0;
  const CharT* rgpKept[kMaxKept];
  twinery::Characters<CharT> chars;
};

template <typename CharT>
void FindOccurrences(const CharT* lpszSource, const CharT* lpszFind, Occurrences<CharT>* pOccurrences) {
  const CharT* lpszEnd = twinery::Walk(
      lpszSource, lpszFind,
      [&](const CharT* lpszAt, size_t cchFind) {
        pOccurrences->cchFind = cchFind;
        if (pOccurrences->cFound < kMaxKept) pOccurrences->rgpKept[pOccurrences->cFound] = lpszAt;
        ++pOccurrences->cFound;
        return true;
      },
      pOccurrences->chars);
  pOccurrences->cchSource = (size_t)(lpszEnd - lpszSource);
}

// Characters of the result, terminator included, or 0 when that does not fit in 32 bits of
// bytes.
template <typename CharT>
size_t ResultChars(size_t cchSource, size_t cchFind, size_t cchReplacement, size_t cOccurrences) {
  uint64_t cchResult = (uint64_t)cchSource - (uint64_t)cOccurrences * cchFind +
                       (uint64_t)cOccurrences * cchReplacement + 1;
  if (cchResult * sizeof(CharT) > (uint64_t)MAXDWORD) return 0;
  return (size_t)cchResult;
}

// Copies the source into lpszResult, a replacement standing for each occurrence. The
// replacements themselves are not searched again; occurrences past the kept ones are found
// anew in one walk from behind the last kept one.
template <typename CharT>
void CopyReplacing(CharT* lpszResult, const CharT* lpszSource, const CharT* lpszFind,
                   const CharT* lpszReplacement, size_t cchReplacement,
                   Occurrences<CharT>& occurrences) {
  const size_t cchFind = occurrences.cchFind;
  const CharT* pRead = lpszSource;
  CharT* pWrite = lpszResult;
  auto copyUpTo = [&](const CharT* pMatch) {
    pWrite = twinery::CopyChars(pWrite, pRead, (size_t)(pMatch - pRead));
    pWrite = twinery::CopyChars(pWrite, lpszReplacement, cchReplacement);
    pRead = pMatch + cchFind;
  };
  size_t cKept = occurrences.cFound < kMaxKept ? occurrences.cFound : kMaxKept;
  for (size_t i = 0; i < cKept; ++i) copyUpTo(occurrences.rgpKept[i]);
  if (occurrences.cFound > kMaxKept) {
    twinery::Walk(
        pRead, lpszFind,
        [&](const CharT* pMatch, size_t) {
          copyUpTo(pMatch);
          return true;
        },
        occurrences.chars);
  }
  twinery::CopyChars(pWrite, pRead, (size_t)(lpszSource + occurrences.cchSource - pRead) + 1);
}

template <typename CharT>
CharT* ReplaceTextT(const CharT* lpszSource, const CharT* lpszFind, const CharT* lpszReplacement) {
  if (lpszSource == nullptr || lpszFind == nullptr || lpszReplacement == nullptr || *lpszFind == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  size_t cchReplacement = twinery::LengthOf(lpszReplacement);
  Occurrences<CharT> occurrences;
  FindOccurrences(lpszSource, lpszFind, &occurrences);

  size_t cchResult = ResultChars<CharT>(occurrences.cchSource, occurrences.cchFind, cchReplacement,
                                        occurrences.cFound);
  if (cchResult == 0) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return nullptr;
  }
  HANDLE hHeap = twinery::DefaultHeap();
  CharT* lpszResult =
      hHeap ? (CharT*)HeapAlloc(hHeap, 0, cchResult * sizeof(CharT)) : nullptr;
  if (lpszResult == nullptr) {
    // HeapAlloc does not promise a last-error value of its own.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  CopyReplacing(lpszResult, lpszSource, lpszFind, lpszReplacement, cchReplacement, occurrences);
  return lpszResult;
}

}  // namespace

/***********************************************************************
 *      ReplaceTextA (Twinery1.32)
 *
 * Returns a new block of the default process heap, exactly the size of the result and its
 * terminator, holding lpszSource with every occurrence of lpszFind replaced by
 * lpszReplacement (one pass, left to right, no overlap; replacements are not searched again).
 * Under a double-byte ANSI code page of the calling thread an occurrence starts where a
 * character of the source starts.
 * The source is neither changed nor released. Null on failure:
 *   ERROR_INVALID_PARAMETER   a null argument, or an empty find text
 *   ERROR_ARITHMETIC_OVERFLOW the result would not fit in 32 bits of bytes
 *   ERROR_NOT_ENOUGH_MEMORY   the block could not be allocated
 * The last-error value is left alone on success.
 */
extern "C" LPSTR __cdecl ReplaceTextA(LPCSTR lpszSource, LPCSTR lpszFind, LPCSTR lpszReplacement) {
  return ReplaceTextT(lpszSource, lpszFind, lpszReplacement);
}

/***********************************************************************
 *      ReplaceTextW (Twinery1.33)
 *
 * Wide form of ReplaceTextA.
 */
extern "C" LPWSTR __cdecl ReplaceTextW(LPCWSTR lpszSource, LPCWSTR lpszFind,
                                       LPCWSTR lpszReplacement) {
  return ReplaceTextT(lpszSource, lpszFind, lpszReplacement);
}
