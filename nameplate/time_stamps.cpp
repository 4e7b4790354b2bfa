// Time stamps: a moment rendered through a template of the format-strings library by
// Chronale, handed to Reclaimer32 for release.
#include "chronale.h"
#include "nameplate32_private.h"
#include "nameplate32.h"
#include "reclaimer32.h"
#include "string_table.h"

namespace {

// The format-strings library, loaded on first use; while the load fails, every call tries
// it again. Its string table is checked whole once, when it is loaded.
HMODULE FormatStringLibrary() {
  HMODULE hLibrary = nameplate::hFormatStringLibrary;
  if (hLibrary != nullptr) return hLibrary;
  hLibrary = LoadFormatStringLibrary_P6C();
  if (hLibrary != nullptr && nameplate::StringTableIsWhole(hLibrary)) nameplate::hWholeFormatStrings = hLibrary;
  nameplate::hFormatStringLibrary = hLibrary;
  return hLibrary;
}

}  // namespace

/***********************************************************************
 *      _NMPL_FormatSystemTime@8 (Nameplate32.2)
 *
 * lpTime rendered through template dwFormatId of the format-strings library.
 *
 * Returns a new default-heap string already registered, unprotected, with Reclaimer32: the
 * caller uses it at once and never releases it. NULL when the format-strings library cannot
 * be loaded (Chronale reports it), when the template cannot be had (it is reported, as
 * _NMPL_GetUnicodeStringPointer@12 reports it, and the last error is the status reported), or
 * when the rendering fails (the last error is the one Chronale left). Chronale's constant
 * empty failure result is never registered.
 */
extern "C" LPWSTR __stdcall NMPL_FormatSystemTime(DWORD dwFormatId, const SYSTEMTIME *lpTime) {
  HMODULE hLibrary = FormatStringLibrary();
  if (hLibrary == nullptr) return nullptr;
  LPCWSTR lpszTemplate =
      nameplate::StringPointerOrReport(hLibrary, dwFormatId, nullptr, hLibrary == nameplate::hWholeFormatStrings);
  if (lpszTemplate == nullptr) return nullptr;
  LPWSTR lpszRendered = ReformatSysDateW_P6C(lpTime, lpszTemplate);
  if (lpszRendered == nullptr || lpszRendered[0] == L'\0') return nullptr;
  return (LPWSTR)RC_Register_Default_Process_Heap_Ptr_Unprotected(lpszRendered);
}

/***********************************************************************
 *      _NMPL_FormatCurrentTime@8 (Nameplate32.1)
 *
 * The current time through template dwFormatId: the UTC reading itself when bUTC is nonzero,
 * otherwise that reading in the time zone in force. The clock is read once, on entry.
 *
 * Returns a time stamp as _NMPL_FormatSystemTime@8 does; NULL also when the conversion to
 * local time fails.
 */
extern "C" LPWSTR __stdcall NMPL_FormatCurrentTime(DWORD dwFormatId, BOOL bUTC) {
  SYSTEMTIME UTCNow;
  GetSystemTime(&UTCNow);
  if (bUTC) return NMPL_FormatSystemTime(dwFormatId, &UTCNow);
  SYSTEMTIME LocalNow;
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &UTCNow, &LocalNow)) return nullptr;
  return NMPL_FormatSystemTime(dwFormatId, &LocalNow);
}
