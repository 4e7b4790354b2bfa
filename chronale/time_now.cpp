// FormatTimeNowAP6C / FormatTimeNowWP6C / FormatTimeNowP6C_VB: the current time through a
// template.
#include <windows.h>

#include <oleauto.h>

#include "chronale.h"
#include "chronale_private.h"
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
