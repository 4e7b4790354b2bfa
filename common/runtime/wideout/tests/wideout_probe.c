/* A program of the wide output's tests, run with a standard output that takes nothing.
 *   wideout_probe exit    prints a line and returns 0, leaving the line to the exit flush
 *   wideout_probe after   prints a text long enough to be written at once (it fails), then
 *                         points standard output at standard error and prints and flushes
 *                         again; reports on standard error what each call returned, and
 *                         exits with WideOutError() */
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "wideout.h"

#define LONG_TEXT_CHARS 20000

static void Say(const wchar_t *lpszText) {
  WideOutWrite(GetStdHandle(STD_ERROR_HANDLE), lpszText, wcslen(lpszText));
}

int wmain(int argc, wchar_t **argv) {
  static wchar_t wszLong[LONG_TEXT_CHARS + 1];
  wchar_t wszReport[200];
  int cchFirst, cchSecond;
  DWORD dwFirst, dwSecond, dwFlush;
  BOOL bFlushed;
  if (argc == 2 && wcscmp(argv[1], L"exit") == 0) {
    WideOutPrintf(L"left for the exit flush\n");
    return 0;
  }
  if (argc != 2 || wcscmp(argv[1], L"after") != 0) return 87;
  wmemset(wszLong, L'x', LONG_TEXT_CHARS);
  SetLastError(0xdeadbeef);
  cchFirst = WideOutPrintf(L"%s", wszLong);
  dwFirst = GetLastError();
  SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
  SetLastError(0xdeadbeef);
  cchSecond = WideOutPrintf(L"written after the failure\n");
  dwSecond = GetLastError();
  SetLastError(0xdeadbeef);
  bFlushed = WideOutFlush();
  dwFlush = GetLastError();
  _snwprintf(wszReport, ARRAYSIZE(wszReport) - 1, L"%d %lu, %d %lu, %d %lu, %lu\n", cchFirst, dwFirst, cchSecond,
             dwSecond, bFlushed, dwFlush, WideOutError());
  wszReport[ARRAYSIZE(wszReport) - 1] = L'\0';
  Say(wszReport);
  return (int)WideOutError();
}
