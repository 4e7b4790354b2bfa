/* A program that takes the system's DLLs into use: one call or two of each, every result
 * checked. It prints what it got and returns the number of checks that failed.
 *
 * Build it with CMake (see CMakeLists.txt beside it) or, from a Visual Studio developer prompt
 * with the package's include/ and lib/ folders:
 *   cl /I <prefix>\include sample.c older_build.c /link /LIBPATH:<prefix>\lib
 *      Nameplate32.lib Reclaimer32.lib Basekit32.lib Basekit.lib Chronale.lib Bytefence.lib
 *      Twinery1.lib
 * and put the DLLs of <prefix>\bin beside sample.exe. */
/* Lean: twinery1.h's FindText and ReplaceText are not the common dialogs' (commdlg.h). */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "basekit32.h"
#include "bytefence.h"
#include "chronale.h"
#include "formatstrings.h"
#include "nameplate32.h"
#include "reclaimer32.h"
#include "twinery1.h"

/* older_build.c: the older Basekit build, whose header cannot stand beside basekit32.h. */
int OlderBuildCheck(void);

static int failures;

static void Check(int bOk, const char *lpszWhat)
{
  printf("%s: %s\n", bOk ? "ok  " : "FAIL", lpszWhat);
  if (!bOk) {
    ++failures;
  }
}

/* Nameplate32 and Reclaimer32: the program's ID, handed on for release. */
static void ProgramId(void)
{
  WCHAR szPath[MAX_PATH];
  LPWSTR lpszId;

  GetModuleFileNameW(NULL, szPath, MAX_PATH);
  lpszId = NMPL_ProgramIDFromArgV_StdCall(szPath);
  wprintf(L"program ID \"%ls\"\n", lpszId ? lpszId : L"(null)");
  Check(lpszId != NULL && _wcsicmp(lpszId, L"sample") == 0, "program ID from the path");
  if (lpszId != NULL && _wcsicmp(lpszId, L"sample") == 0) {
    /* A block of the default heap: Reclaimer32 releases it once it is half a second old. */
    Check(RC_Register_Default_Process_Heap_Ptr_Unprotected(lpszId) == lpszId,
          "registered block comes back");
  }
}

/* Nameplate32 and Chronale: a date through a template, by id and spelled out. */
static void Dates(void)
{
  SYSTEMTIME st;
  LPWSTR lpszById;
  LPWSTR lpszOwn;

  memset(&st, 0, sizeof st);
  st.wYear = 2015;
  st.wMonth = 10;
  st.wDay = 14;
  st.wDayOfWeek = 3;
  st.wHour = 9;
  st.wMinute = 5;
  st.wSecond = 3;

  /* Rendered through the format-strings library; already handed to Reclaimer32. */
  lpszById = NMPL_FormatSystemTime(FMTSTR_ISO8601_DATE, &st);
  wprintf(L"template %d: \"%ls\"\n", FMTSTR_ISO8601_DATE, lpszById ? lpszById : L"(null)");
  Check(lpszById != NULL && wcscmp(lpszById, L"2015-10-14") == 0, "date through template 3");

  lpszOwn = ReformatSysDateW_P6C(&st, L"^DD.^MM.^YYYY ^hh:^mm");
  wprintf(L"own template: \"%ls\"\n", lpszOwn);
  Check(wcscmp(lpszOwn, L"14.10.2015 09:05") == 0, "date through an own template");
  if (lpszOwn[0] != L'\0') { /* the constant empty string is never released */
    HeapFree(GetProcessHeap(), 0, lpszOwn);
  }

  Check(IsLeapYear_ZR(2024) && !IsLeapYear_ZR(2023) && IsLeapYear_ZR(2000) && !IsLeapYear_ZR(1900),
        "leap years 2024 and 2000, not 2023 and 1900");
}

/* Bytefence and Twinery1: a bounds-checked copy that enlarges its block, and a search. */
static void Copy(void)
{
  DWORD dwLength = 0;
  LPWSTR lpBlock = (LPWSTR)HeapAlloc(GetProcessHeap(), 0, 3 * sizeof(WCHAR));
  LPWSTR lpResult;

  memcpy(lpBlock, L"abc", 3 * sizeof(WCHAR));
  lpResult = BytefenceTcharsW_ZR(lpBlock, L"fence", 3, 0, &dwLength);
  Check(lpResult != NULL && dwLength == 8 && memcmp(lpResult, L"abcfence", 8 * sizeof(WCHAR)) == 0,
        "bounds-checked copy behind \"abc\"");
  if (lpResult != NULL) {
    lpResult[dwLength] = L'\0'; /* no terminator is written; the block has room for one */
    Check(FindTextW(lpResult, L"cfe") && !FindTextW(lpResult, L"fenced"),
          "text found in the copy (and a longer one not)");
    HeapFree(GetProcessHeap(), 0, lpResult);
  }
}

/* Basekit32: the program's folder. */
static void Paths(void)
{
  WCHAR szPath[MAX_PATH];
  LPWSTR lpszDir = GetProgramDirW_P6C(BASEKIT_WITH_BACKSLASH);
  size_t cch;

  GetModuleFileNameW(NULL, szPath, MAX_PATH);
  wprintf(L"program folder \"%ls\"\n", lpszDir ? lpszDir : L"(null)");
  cch = lpszDir ? wcslen(lpszDir) : 0;
  Check(cch > 0 && lpszDir[cch - 1] == L'\\' && _wcsnicmp(lpszDir, szPath, cch) == 0,
        "program folder with its backslash");
  if (lpszDir != NULL) {
    FreeDfltHeapBuf_P6C(lpszDir);
  }
}

int main(void)
{
  ProgramId();
  Dates();
  Copy();
  Paths();
  if (!OlderBuildCheck()) {
    ++failures;
  }
  printf("%d check(s) failed\n", failures);
  return failures;
}
