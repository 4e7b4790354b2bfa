// The search and replace routines of one instruction set (lanes.h): this file is compiled
// once without and once with AVX2.
#include "kernels.h"

#include "occurrence_walk.h"
#include "replacing.h"

namespace twinery {
namespace TWINERY_ISA {

namespace {

// A plain search: leaves the last-error value alone whichever way it ends.
template <typename CharT>
BOOL Contains(const CharT* lpszText, const CharT* lpszToken) {
  Characters<CharT> chars;
  return FindFirst(lpszText, lpszToken, chars) != nullptr;
}

// The narrow search from lpszFrom (a character's start) on, in the characters of the thread's
// code page.
__attribute__((noinline, cold)) BOOL ContainsFromCharacter(const char* lpszFrom, const char* lpszToken) {
  NarrowCharacters chars;
  chars.Decide();
  return FindFirst(lpszFrom, lpszToken, chars) != nullptr;
}

// The narrow search learns the code page only where the text or the token first has a byte
// above 0x7F, as the walk does (narrow::Walk), but holds the code page's record in a frame of
// its own: the fast walk up to that byte then keeps everything in registers, with no record
// for the stack protector to guard.
template <>
BOOL Contains<char>(const char* lpszText, const char* lpszToken) {
  const char* lpszFrom = lpszText;
  if (!narrow::HasHighByte(lpszToken)) {
    auto stop = [](const char*, size_t) { return false; };
    lpszFrom = aligned::Walk<char, true, kPairSieve>(lpszText, lpszToken, stop);
    if (lpszFrom == nullptr) return TRUE;  // stopped at an occurrence
    if (*lpszFrom == 0) return FALSE;      // the text's end, every byte below 0x80
  }
  return ContainsFromCharacter(lpszFrom, lpszToken);
}

}  // namespace

extern const Kernels kKernels = {Contains<char>, Contains<wchar_t>, Replaced<char>, Replaced<wchar_t>};

}  // namespace TWINERY_ISA
}  // namespace twinery
