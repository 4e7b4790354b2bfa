// Convbench: the caller-cleans and callee-cleans calling conventions, shown through
// Nameplate32's exports and thirty timed tests of 100,000,000 calls each.
#include <windows.h>

#include <cstdio>

#include "nameplate32.h"
#include "timed_loop.h"

namespace {

constexpr int kPasses = 15;
constexpr unsigned kIterations = 100000000;
constexpr DWORD kBannerFormat = 8;
constexpr DWORD kTestTimeFormat = 43;

enum TextId : UINT {
  kDone = 102,
  kNameCDecl = 103,
  kNameStdCall = 104,
  kDemonstration = 105,
  kStarted = 106,
  kTestHeading = 107,
  kStartTime = 108,
  kStopTime = 109,
};

// String ids of the convention names, by convention kind (1 caller-cleans, 2 callee-cleans).
const UINT ConventionNameIds[3] = {0, 110, 111};

// Shown where a time stamp could not be made.
const wchar_t kNoTimeStamp[] = L"(time not available)";

LPCWSTR Text(UINT iStringId) { return NMPL_GetUnicodeStringPointer(nullptr, iStringId, nullptr); }

LPCWSTR StampText(LPCWSTR lpszStamp) { return lpszStamp != nullptr ? lpszStamp : kNoTimeStamp; }

__attribute__((noinline)) void __stdcall TimedTest(int kind, int testNumber, unsigned iterations) {
  SYSTEMTIME tmStart, tmStop;
  ClearTestResults();
  wprintf(Text(kTestHeading), testNumber, Text(ConventionNameIds[kind]), iterations);
  fflush(stdout);

  GetLocalTime(&tmStart);
  RunTestLoop(kind, testNumber, iterations);
  GetLocalTime(&tmStop);

  wprintf(Text(kStartTime), StampText(NMPL_FormatSystemTime(kTestTimeFormat, &tmStart)));
  wprintf(Text(kStopTime), StampText(NMPL_FormatSystemTime(kTestTimeFormat, &tmStop)));
  fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t **argv, wchar_t **) {
  LPCWSTR lpszPath = argc > 0 ? argv[0] : nullptr;

  LPCWSTR lpszStarted = NMPL_FormatCurrentTime(kBannerFormat, FALSE);
  LPCWSTR lpszProgramId = NMPL_ProgramIDFromArgV_StdCall(lpszPath);
  wprintf(Text(kStarted), lpszProgramId, StampText(lpszStarted));
  wprintf(Text(kDemonstration));
  wprintf(Text(kNameCDecl), NMPL_ProgramIDFromArgV_CDecl(lpszPath));
  wprintf(Text(kNameStdCall), NMPL_ProgramIDFromArgV_StdCall(lpszPath));
  fflush(stdout);

  int testNumber = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    for (int kind = 1; kind <= 2; ++kind) TimedTest(kind, ++testNumber, kIterations);
  }
  wprintf(Text(kDone));
  return 0;
}
