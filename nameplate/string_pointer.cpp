// Pointers into string tables, and the report of a string that cannot be found.
#include <cwchar>

#include "nameplate32_private.h"
#include "nameplate32.h"
#include "twinery1.h"

namespace {

constexpr UINT kTextLoadFailed = 101;   // the report when LoadStringW left a reason
constexpr UINT kTextNotFound = 102;     // the report when it left none

// Formats the report from one of the library's own texts and hands it to Twinery1.
void Report(UINT iTextId, UINT iStringId, DWORD dwStatus) {
  LPCWSTR lpszTemplate = NMPL_GetUnicodeStringPointer(nameplate::hThisModule, iTextId, nullptr);
  _snwprintf(nameplate::wszReportBuffer, nameplate::kReportBufferChars - 1, lpszTemplate, iStringId);
  nameplate::wszReportBuffer[nameplate::kReportBufferChars - 1] = L'\0';
  ReportErrorW(nameplate::wszReportBuffer, dwStatus, 0);
}

}  // namespace

/***********************************************************************
 *      _NMPL_GetUnicodeStringPointer@12 (Nameplate32.3)
 *
 * A read-only pointer to string iStringId inside hModule's string table (NULL: the program's
 * own), NUL-terminated in place; *lpLength, when given, receives the stored count minus one.
 *
 * A string that does not exist is reported (see _NMPL_ReportLoadStringError@12); the result
 * is then the library's constant empty string, never NULL, and the thread's last error holds
 * the reported status, so the pointer can go straight to a print routine. With lpLength, such
 * a string stores -1. A stored empty string (count 1) is a string like any other: its
 * pointer, a length of 0, no report.
 */
extern "C" LPCWSTR __stdcall NMPL_GetUnicodeStringPointer(HINSTANCE hModule, UINT iStringId, int *lpLength) {
  LPCWSTR rlpTheString = nullptr;
  int cchStored = LoadStringW(hModule, iStringId, (LPWSTR)&rlpTheString, 0);
  if (lpLength != nullptr) *lpLength = cchStored - 1;
  if (cchStored > 0 && rlpTheString != nullptr) return rlpTheString;
  NMPL_ReportLoadStringError(hModule, iStringId, 0);
  return nameplate::kEmptyString;
}

/***********************************************************************
 *      _NMPL_ReportLoadStringError@12 (Nameplate32.6)
 *
 * Reports that string iStringId could not be loaded, through Twinery1's ReportErrorW, with
 * the library's own text 101 and the thread's last error, or, when the last error is 0,
 * text 102 and NMPL_E_STRING_NOT_FOUND (0x2000C000). hModule and reserved are ignored.
 *
 * Returns the status reported and leaves it as the thread's last error.
 */
extern "C" DWORD __stdcall NMPL_ReportLoadStringError(HINSTANCE, UINT iStringId, ULONG_PTR) {
  DWORD dwLastError = GetLastError();
  if (dwLastError != 0) {
    Report(kTextLoadFailed, iStringId, dwLastError);
  } else {
    dwLastError = NMPL_E_STRING_NOT_FOUND;
    SetLastError(dwLastError);
    Report(kTextNotFound, iStringId, dwLastError);
  }
  SetLastError(dwLastError);
  return dwLastError;
}
