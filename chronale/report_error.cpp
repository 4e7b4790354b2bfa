// ReportSystemError: prints a message, an error code and the system's text for that code.
#include "chronale_private.h"

#include <cstdio>

namespace chronale {

namespace {

// The format must agree with the arguments the caller passes: with a message it starts with an
// extra %s and takes three, otherwise two. Code 10 shows as 10 for radix 1, o12 for radix 2 and
// 0x0000000a for any other.
const char* CodeFormat(bool fWithMessage, int iRadix) {
  switch (iRadix) {
    case 1: return fWithMessage ? "%s\nError code = %d - %s\n" : "Error code = %d - %s\n";
    case 2: return fWithMessage ? "%s\nError code = o%o - %s\n" : "Error code = o%o - %s\n";
    default: return fWithMessage ? "%s\nError code = 0x%08x - %s\n" : "Error code = 0x%08x - %s\n";
  }
}

void PrintWithSystemText(const char* lpszMessage, DWORD dwCode, int iRadix, const char* lpszText) {
  const char* lpszFormat = CodeFormat(lpszMessage != nullptr, iRadix);
  if (lpszMessage != nullptr)
    printf(lpszFormat, lpszMessage, dwCode, lpszText);
  else
    printf(lpszFormat, dwCode, lpszText);
}

// Takes no radix: both codes are shown in hexadecimal.
void PrintWithoutSystemText(const char* lpszMessage, DWORD dwCode, DWORD dwFormatError) {
  if (lpszMessage != nullptr)
    printf("%s\nError code = 0x%08x\n     Windows API function FormatMessage failed,\n"
           "     returning error code 0x%08x\n",
           lpszMessage, (unsigned)dwCode, (unsigned)dwFormatError);
  else
    printf("Error code = 0x%08x\n     Windows API function FormatMessage failed,\n"
           "     returning error code 0x%08x\n",
           (unsigned)dwCode, (unsigned)dwFormatError);
}

}  // namespace

int ReportSystemError(const char* lpszMessage, DWORD dwCode, int iRadix) {
  char* lpszSystemText = nullptr;
  // The system allocates the text and stores its address through the cast pointer, hence the
  // LocalFree below; inserts stay unexpanded because no arguments are supplied for them.
  DWORD cchText = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, dwCode, LANG_USER_DEFAULT, (LPSTR)&lpszSystemText, 0, nullptr);
  if (cchText == 0 || lpszSystemText == nullptr) {
    // The reason is read here, before any printing can change it.
    PrintWithoutSystemText(lpszMessage, dwCode, GetLastError());
    fflush(stdout);
    return 1;
  }
  PrintWithSystemText(lpszMessage, dwCode, iRadix, lpszSystemText);
  fflush(stdout);
  // LocalFree gives null on success; the report is already out by now, so a failure only adds a
  // line.
  if (LocalFree(lpszSystemText) != nullptr) {
    printf("LocalFree failed - error code = %x\n", (unsigned)GetLastError());
    fflush(stdout);
    return 0;
  }
  return 1;
}

}  // namespace chronale
