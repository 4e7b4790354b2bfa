// chronale_loadprobe [calls]: asks Chronale for the format-strings library `calls` times
// (default 1), then asks twice whether a report was printed, and prints one summary line after
// whatever Chronale printed. Run from a folder of its own with copies of the DLLs.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "chronale.h"

int wmain(int argc, wchar_t** argv) {
  int cCalls = argc > 1 ? _wtoi(argv[1]) : 1;
  HMODULE hLibrary = nullptr;
  DWORD dwLastError = 0;
  for (int i = 0; i < cCalls; ++i) {
    SetLastError(0xdeadbeef);
    hLibrary = LoadFormatStringLibrary_P6C();
    dwLastError = GetLastError();
  }
  BOOL fFirst = ChronaleErrorReported_P6C();
  BOOL fSecond = ChronaleErrorReported_P6C();
  printf("#probe handle %s, reported %d then %d, last error %lu\n", hLibrary ? "set" : "null",
         fFirst, fSecond, dwLastError);
  return 0;
}
