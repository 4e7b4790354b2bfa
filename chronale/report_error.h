// The library's one report to the user: a message and a system error code with the system's
// text for it, printed on standard output.
#pragma once

#include <windows.h>

namespace chronale {

// lpszMessage may be null. iRadix 1 shows the code in decimal, 2 in octal, anything else in
// hexadecimal. Returns 1, or 0 when the system's text could not be released.
int ReportSystemError(const char* lpszMessage, DWORD dwCode, int iRadix);

}  // namespace chronale
