/* Convbench: the caller-cleans and callee-cleans calling conventions, shown through
 * Nameplate32's exports and thirty timed tests of 100,000,000 calls each.
 *
 * Written in C on purpose: the C++ library's headers switch the print routines to MinGW's
 * own, which read %s in a wide format as a narrow string; the run-time library's wide
 * formatting reads it as a wide one, as the texts expect. The texts go out through
 * WideOutPrintf, which loses no character whatever the locale. */
#include <windows.h>

#include "formatstrings.h"
#include "nameplate32.h"
#include "timed_loop.h"
#include "wideout.h"

#define PASSES 15
#define ITERATIONS 100000000u

enum TextId {
  TEXT_DONE = 102,
  TEXT_NAME_CDECL = 103,
  TEXT_NAME_STDCALL = 104,
  TEXT_DEMONSTRATION = 105,
  TEXT_STARTED = 106,
  TEXT_TEST_HEADING = 107,
  TEXT_START_TIME = 108,
  TEXT_STOP_TIME = 109
};

/* String ids of the convention names, by convention kind (1 caller-cleans, 2 callee-cleans). */
static const UINT ConventionNameIds[3] = {0, 110, 111};

/* Shown where a time stamp could not be made. */
static const wchar_t wszNoTimeStamp[] = L"(time not available)";

static LPCWSTR Text(UINT iStringId) { return NMPL_GetUnicodeStringPointer(NULL, iStringId, NULL); }

static LPCWSTR StampText(LPCWSTR lpszStamp) { return lpszStamp != NULL ? lpszStamp : wszNoTimeStamp; }

/* Only the loop runs between the two clock readings: the heading is printed before, the
 * times are formatted after. FALSE when standard output can no longer be written: the test
 * does not run then. */
static __attribute__((noinline)) BOOL __stdcall TimedTest(int kind, int testNumber, unsigned iterations) {
  SYSTEMTIME tmStart, tmStop;
  ClearTestResults();
  WideOutPrintf(Text(TEXT_TEST_HEADING), testNumber, Text(ConventionNameIds[kind]), iterations);
  if (!WideOutFlush()) return FALSE;

  GetLocalTime(&tmStart);
  RunTestLoop(kind, testNumber, iterations);
  GetLocalTime(&tmStop);

  WideOutPrintf(Text(TEXT_START_TIME), StampText(NMPL_FormatSystemTime(FMTSTR_TIMED_TEST, &tmStart)));
  WideOutPrintf(Text(TEXT_STOP_TIME), StampText(NMPL_FormatSystemTime(FMTSTR_TIMED_TEST, &tmStop)));
  return WideOutFlush();
}

/* The exit code: 0, or the error of the first write to standard output that failed, which
 * ends the run and is reported on standard error. */
static int Finish(LPCWSTR lpszProgramId) {
  if (WideOutError() == 0) return 0;
  WideOutReportError(lpszProgramId);
  return (int)WideOutError();
}

int wmain(int argc, wchar_t **argv, wchar_t **envp) {
  LPCWSTR lpszPath = argc > 0 ? argv[0] : NULL;
  LPCWSTR lpszStarted, lpszProgramId;
  int testNumber = 0;
  int pass, kind;
  (void)envp;

  lpszStarted = NMPL_FormatCurrentTime(FMTSTR_BANNER_TIME, FALSE);
  lpszProgramId = NMPL_ProgramIDFromArgV_StdCall(lpszPath);
  WideOutPrintf(Text(TEXT_STARTED), lpszProgramId, StampText(lpszStarted));
  WideOutPrintf(Text(TEXT_DEMONSTRATION));
  WideOutPrintf(Text(TEXT_NAME_CDECL), NMPL_ProgramIDFromArgV_CDecl(lpszPath));
  WideOutPrintf(Text(TEXT_NAME_STDCALL), NMPL_ProgramIDFromArgV_StdCall(lpszPath));
  if (!WideOutFlush()) return Finish(lpszProgramId);

  for (pass = 0; pass < PASSES; ++pass) {
    for (kind = 1; kind <= 2; ++kind)
      if (!TimedTest(kind, ++testNumber, ITERATIONS)) return Finish(lpszProgramId);
  }
  WideOutPrintf(Text(TEXT_DONE));
  WideOutFlush();
  return Finish(lpszProgramId);
}
