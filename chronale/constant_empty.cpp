// The constant empty strings: in the read-only section, so that a caller who writes into one
// faults instead of changing the failure result of every later call.
#include "constant_empty.h"

namespace chronale {

const char g_szEmptyA[1] = {0};
const wchar_t g_szEmptyW[1] = {0};

}  // namespace chronale
