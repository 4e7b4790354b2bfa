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

}  // namespace

extern const Kernels kKernels = {Contains<char>, Contains<wchar_t>, Replaced<char>, Replaced<wchar_t>};

}  // namespace TWINERY_ISA
}  // namespace twinery
