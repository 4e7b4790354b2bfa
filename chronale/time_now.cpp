// FormatTimeNowAP6C / FormatTimeNowWP6C / FormatTimeNowP6C_VB: the current time through a
// template; IsValidGregorianYear_ZR / IsLeapYear_ZR.
#include <windows.h>

#include <oleauto.h>

#include "chronale.h"
#include "last_error_keeper.h"
#include "reformat.h"
#include "twinery1.h"

namespace chronale {

namespace {

template <typename CharT>
CharT* FormatTimeNowT(const CharT* lpszTemplate, BOOL bUTC) {
  SYSTEMTIME UTCNow;
  GetSystemTime(&UTCNow);
  if (bUTC) return ReformatSysDateT<CharT>(&UTCNow, lpszTemplate);
  SYSTEMTIME LocalNow;
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &UTCNow, &LocalNow)) return nullptr;
  return ReformatSysDateT<CharT>(&LocalNow, lpszTemplate);
}

constexpr unsigned kFirstGregorianYear = 1582;
constexpr unsigned kLastGregorianYear = 9999;

}  // namespace

}  // namespace chronale

/***********************************************************************
 *      FormatTimeNowAP6C (Chronale.12)
 *
 * The current time, UTC when bUTC is nonzero and otherwise the active zone's local time,
 * rendered through lpszTemplate as ReformatSysDateA_P6C does (a new default-heap block, or the
 * constant empty string). Null, with the system's code, when the local time cannot be had.
 */
extern "C" LPSTR __cdecl FormatTimeNowAP6C(LPCSTR lpszTemplate, BOOL bUTC) {
  return chronale::FormatTimeNowT<char>(lpszTemplate, bUTC);
}

/***********************************************************************
 *      FormatTimeNowWP6C (Chronale.13)
 *
 * Wide form of FormatTimeNowAP6C.
 */
extern "C" LPWSTR __cdecl FormatTimeNowWP6C(LPCWSTR lpszTemplate, BOOL bUTC) {
  return chronale::FormatTimeNowT<wchar_t>(lpszTemplate, bUTC);
}

/***********************************************************************
 *      FormatTimeNowP6C_VB (Chronale.14)
 *
 * FormatTimeNowAP6C as a BSTR that the caller owns. Never null while a BSTR can be had: where
 * the time or its conversion fails, an empty BSTR (the last error keeps the reason).
 */
extern "C" BSTR __stdcall FormatTimeNowP6C_VB(LPCSTR lpszTemplate, BOOL bUTC) {
  LPSTR lpszNow = FormatTimeNowAP6C(lpszTemplate, bUTC);
  if (lpszNow != nullptr) {
    // The text is handed over: Twinery1 releases it (never the constant empty string).
    BSTR bstrNow = TextToBstrA(lpszNow, 0);
    if (bstrNow != nullptr) return bstrNow;
  }
  LastErrorKeeper keepReason;
  return SysAllocString(L"");
}

/***********************************************************************
 *      IsValidGregorianYear_ZR (Chronale.5)
 *
 * TRUE with the last error 0 for a year from 1582 to 9999; otherwise FALSE with
 * CHRONALE_E_BAD_YEAR.
 */
extern "C" BOOL __stdcall IsValidGregorianYear_ZR(unsigned uYear) {
  SetLastError(0);
  if (uYear >= chronale::kFirstGregorianYear && uYear <= chronale::kLastGregorianYear) return TRUE;
  SetLastError(CHRONALE_E_BAD_YEAR);
  return FALSE;
}

/***********************************************************************
 *      IsLeapYear_ZR (Chronale.4)
 *
 * TRUE for a Gregorian leap year. FALSE with the last error 0 for a common year of the range,
 * FALSE with CHRONALE_E_BAD_YEAR for a year outside 1582 to 9999.
 */
extern "C" BOOL __stdcall IsLeapYear_ZR(unsigned uYear) {
  if (!IsValidGregorianYear_ZR(uYear)) return FALSE;
  if (uYear % 400 == 0) return TRUE;
  if (uYear % 4 != 0) return FALSE;
  return uYear % 100 != 0;
}
