// BytefenceTcharsA_ZR / BytefenceTcharsW_ZR: copy a run of characters into a default-heap
// block at a character position, enlarging the block when the run and one character of room
// behind it do not fit.
#include "bytefence.h"
#include "block_size.h"
#include "bytefence_private.h"
#include "seh_guard.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

namespace {

size_t SourceLength(const char* lpsz) { return strlen(lpsz); }
size_t SourceLength(const wchar_t* lpsz) { return wcslen(lpsz); }

// A refusal: the code as the last-error value, and lpResult. Out of line, so that the copy's
// own path carries none of it.
__attribute__((noinline, cold)) void* Refuse(DWORD dwError, void* lpResult) {
  SetLastError(dwError);
  return lpResult;
}

// Bytes needed for position + count characters and one more, or false when that does not fit
// in 32 bits (the block could never be that large, and a wrapped size would let the copy run
// far past the block's end).
template <typename CharT>
inline bool NeededBytes(DWORD dwPosition, DWORD dwCount, SIZE_T* lpcbNeeded) {
  DWORD cchRun;
  if (__builtin_add_overflow(dwPosition, dwCount, &cchRun)) return false;
  return BlockBytes(cchRun, sizeof(CharT), sizeof(CharT), lpcbNeeded);
}

// The block's size as the heap reports it, or (SIZE_T)-1 when the heap's check of the block
// rejects the pointer, whether it says so or faults on it (an address with nothing mapped behind
// it). HeapSize alone cannot tell: it gives the size of another heap's block once a front end
// serves it, or when it is mapped on its own, and enlarging that block here would damage both
// heaps.
inline SIZE_T CapacityOf(HANDLE hHeap, const void* lpBlock) {
  BOOL fValid = FALSE;
  if (__builtin_expect(SehGuardHeapValidate(hHeap, lpBlock, &fValid, nullptr) || !fValid, 0))
    return (SIZE_T)-1;
  return HeapSize(hHeap, 0, lpBlock);
}

// Runs up to this many bytes are copied here, a word at a time; longer ones by the run-time
// library's memcpy, which is faster from about a hundred bytes on and several times slower
// below (its entry costs more than a short run takes).
constexpr SIZE_T kShortRunBytes = 64;

inline void CopyFrontToBack(void* lpTo, const void* lpFrom, SIZE_T cb) {
  if (cb > kShortRunBytes) {
    memcpy(lpTo, lpFrom, cb);
    return;
  }
  BYTE* pbTo = (BYTE*)lpTo;
  const BYTE* pbFrom = (const BYTE*)lpFrom;
  for (; cb >= sizeof(DWORD); cb -= sizeof(DWORD), pbTo += sizeof(DWORD), pbFrom += sizeof(DWORD)) {
    DWORD dwWord;
    __builtin_memcpy(&dwWord, pbFrom, sizeof dwWord);
    __builtin_memcpy(pbTo, &dwWord, sizeof dwWord);
  }
  for (; cb != 0; --cb) *pbTo++ = *pbFrom++;
}

template <typename CharT>
inline CharT* FenceCopy(CharT* lpDest, const CharT* lpSource, DWORD dwPosition, DWORD dwCount,
                        DWORD* lpdwNewLength) {
  if (__builtin_expect(lpDest == nullptr, 0))
    return (CharT*)Refuse(BYTEFENCE_E_NULL_DEST, nullptr);
  if (__builtin_expect(lpSource == nullptr, 0))
    return (CharT*)Refuse(BYTEFENCE_E_NULL_SOURCE, lpDest);
  if (dwCount == 0) {
    dwCount = (DWORD)SourceLength(lpSource);
    if (dwCount == 0) return (CharT*)Refuse(BYTEFENCE_E_NOTHING, nullptr);
  }
  HANDLE hHeap = bytefence::DefaultHeap();
  if (__builtin_expect(hHeap == nullptr, 0)) return nullptr;

  SIZE_T cbCapacity = CapacityOf(hHeap, lpDest);
  if (__builtin_expect(cbCapacity == (SIZE_T)-1, 0))
    return (CharT*)Refuse(BYTEFENCE_E_NOT_HEAP, nullptr);
  SIZE_T cbNeeded = 0;
  // Refused before anything is done: no new length is stored either.
  if (__builtin_expect(!NeededBytes<CharT>(dwPosition, dwCount, &cbNeeded), 0))
    return (CharT*)Refuse(ERROR_ARITHMETIC_OVERFLOW, nullptr);
  // Stored before the enlargement, and it stands even when the enlargement fails.
  if (lpdwNewLength != nullptr) *lpdwNewLength = dwPosition + dwCount;

  if (cbNeeded > cbCapacity) {
    CharT* lpMoved = (CharT*)HeapReAlloc(hHeap, HEAP_ZERO_MEMORY, lpDest, cbNeeded);
    if (lpMoved == nullptr) return nullptr;  // lpDest is untouched and still the caller's
    lpDest = lpMoved;
  }
  // The run's bytes are fewer than cbNeeded, which fitted.
  CopyFrontToBack(lpDest + dwPosition, lpSource, (SIZE_T)dwCount * sizeof(CharT));
  return lpDest;
}

}  // namespace

/***********************************************************************
 *      BytefenceTcharsA_ZR (Bytefence.2)
 *
 * Copies dwCount 8-bit characters (0: the length of lpSource) from lpSource to lpDest at
 * character dwPosition, first enlarging lpDest, a block of the default process heap, with
 * zeroed bytes when position + count + 1 characters do not fit it. No terminator is written.
 * *lpdwNewLength (when given) receives position + count before any enlargement.
 *
 * Returns the destination (possibly moved) or null:
 *   BYTEFENCE_E_NULL_DEST     lpDest is null
 *   BYTEFENCE_E_NULL_SOURCE   lpSource is null; lpDest itself is returned
 *   BYTEFENCE_E_NOTHING       count 0 and an empty source
 *   BYTEFENCE_E_NOT_HEAP      the heap rejects lpDest as its block, or faults on it
 *   ERROR_ARITHMETIC_OVERFLOW position + count + 1 does not fit in 32 bits (no length stored)
 *   as the heap left it       the enlargement failed (lpDest survives unchanged)
 */
extern "C" LPSTR __cdecl BytefenceTcharsA_ZR(LPSTR lpDest, LPCSTR lpSource, DWORD dwPosition,
                                             DWORD dwCount, DWORD* lpdwNewLength) {
  return FenceCopy(lpDest, lpSource, dwPosition, dwCount, lpdwNewLength);
}

/***********************************************************************
 *      BytefenceTcharsW_ZR (Bytefence.3)
 *
 * Wide form of BytefenceTcharsA_ZR: positions and counts are 16-bit characters, so the bytes
 * needed are 2 * (position + count + 1); ERROR_ARITHMETIC_OVERFLOW when that does not fit in
 * 32 bits.
 */
extern "C" LPWSTR __cdecl BytefenceTcharsW_ZR(LPWSTR lpDest, LPCWSTR lpSource, DWORD dwPosition,
                                              DWORD dwCount, DWORD* lpdwNewLength) {
  return FenceCopy(lpDest, lpSource, dwPosition, dwCount, lpdwNewLength);
}
