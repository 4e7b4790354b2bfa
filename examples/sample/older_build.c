/* The older Basekit build: caller-cleans routines under the same names as Basekit32's
 * callee-cleans ones, so its header stands in a translation unit of its own. */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

#include "basekit.h"

int OlderBuildCheck(void)
{
  LPWSTR lpszCopy = CopyStringToNewBufW_P6C(L"older build");
  int bOk = wcscmp(lpszCopy, L"older build") == 0;

  printf("%s: %s\n", bOk ? "ok  " : "FAIL", "string copy through the older build");
  if (lpszCopy[0] != L'\0') { /* the constant empty string is never released */
    FreeDfltHeapBuf_P6C(lpszCopy);
  }
  return bOk;
}
