// The constant empty strings: in the read-only section, so that a caller who writes into one
// faults instead of changing the failure result of every later call.
#include "chronale_private.h"

namespace chronale {

const char szEmptyA[1] = {0};
const wchar_t szEmptyW[1] = {0};

}  // namespace chronale
