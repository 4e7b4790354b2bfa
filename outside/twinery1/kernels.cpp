// The search and replace routines of one instruction set (lanes.h): this file is compiled
// once without and once with AVX2.
#include "kernels.h"

#include "occurrence_walk.h"
#include "replacing.h"

namespace twinery {
namespace TWINERY_ISA {

// A plain search: leaves the last-error value alone whichever way it ends.
BOOL Contains(LPCSTR lpszText, LPCSTR lpszToken) {
  Characters<char> chars;
  return FindFirst(lpszText, lpszToken, chars) != nullptr;
}

BOOL Contains(LPCWSTR lpszText, LPCWSTR lpszToken) {
  Characters<wchar_t> chars;
  return FindFirst(lpszText, lpszToken, chars) != nullptr;
}

LPSTR ReplaceAll(LPCSTR lpszSource, LPCSTR lpszFind, LPCSTR lpszReplacement) {
  return Replaced(lpszSource, lpszFind, lpszReplacement);
}

LPWSTR ReplaceAll(LPCWSTR lpszSource, LPCWSTR lpszFind, LPCWSTR lpszReplacement) {
  return Replaced(lpszSource, lpszFind, lpszReplacement);
}

}  // namespace TWINERY_ISA
}  // namespace twinery
