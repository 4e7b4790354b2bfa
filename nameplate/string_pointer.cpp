// Pointers into string tables, and the report of a string that cannot be found.
#include <cwchar>

#include "nameplate32_private.h"
#include "nameplate32.h"
#include "string_table.h"
#include "twinery1.h"

namespace {

constexpr UINT kTextLoadFailed = 101;   // the report when the failed call left a reason
constexpr UINT kTextNotFound = 102;     // the report when it left none

}  // namespace

namespace nameplate {

DWORD ReportMissingString(UINT iStringId, DWORD dwError) {
  DWORD dwStatus = dwError != 0 ? dwError : NMPL_E_STRING_NOT_FOUND;
  SetLastError(dwStatus);
  StoredString text = LookUpString(hThisModule, dwError != 0 ? kTextLoadFailed : kTextNotFound);
  _snwprintf(wszReportBuffer, kReportBufferChars - 1, text.lpszText != nullptr ? text.lpszText : L"", iStringId);
  wszReportBuffer[kReportBufferChars - 1] = L'\0';
  ReportErrorW(wszReportBuffer, dwStatus, 0);
  SetLastError(dwStatus);
  return dwStatus;
}

LPCWSTR StringPointerOrReport(HINSTANCE hModule, UINT iStringId, int *lpLength, bool fTableWhole) {
  StoredString found = fTableWhole ? LookUpStringInWholeTable(hModule, iStringId) : LookUpString(hModule, iStringId);
  if (lpLength != nullptr) *lpLength = found.cchStored - 1;
  if (found.lpszText != nullptr) return found.lpszText;
  ReportMissingString(iStringId, found.dwError);
  return nullptr;
}

}  // namespace nameplate

/***********************************************************************
 *      _NMPL_GetUnicodeStringPointer@12 (Nameplate32.3)
 *
 * A read-only pointer to string iStringId inside hModule's string table (NULL: the program's
 * own), NUL-terminated in place; *lpLength, when given, receives the stored count minus one.
 *
 * A string that cannot be had is reported (see _NMPL_ReportLoadStringError@12) with the reason
 * of the call that failed: LoadStringW's, none (NMPL_E_STRING_NOT_FOUND) for an id its block
 * does not hold, or ERROR_INVALID_DATA for a damaged block (its sixteen counted strings do not
 * fit the resource) and for a string stored without its terminating NUL, which would otherwise
 * run on into the next one. The result is then the library's constant empty string, never
 * NULL, and the thread's last error holds the reported status, so the pointer can go straight
 * to a print routine. With lpLength, such a string stores -1. A stored empty string (count 1)
 * is a string like any other: its pointer, a length of 0, no report. On success the last error
 * is left alone.
 */
extern "C" LPCWSTR __stdcall NMPL_GetUnicodeStringPointer(HINSTANCE hModule, UINT iStringId, int *lpLength) {
  LPCWSTR lpszText = nameplate::StringPointerOrReport(hModule, iStringId, lpLength);
  return lpszText != nullptr ? lpszText : nameplate::kEmptyString;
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
  return nameplate::ReportMissingString(iStringId, GetLastError());
}
