/* Chronale.dll: dates rendered through caret-token templates, month and day names of the
 * user's locale, the format-strings library, current-time formatting and year tests.
 * Exported under plain names at fixed ordinals; each routine keeps the convention spelled
 * below. Link Chronale.lib or libChronale.dll.a (CMake:
 * Chronale::Chronale), which bind by ordinal. */
#ifndef CHRONALE_H
#define CHRONALE_H

#include <windows.h>
#include <wtypes.h>

/* Source annotations for the analysers of Windows compilers (sal.h, which windows.h brings
 * in); empty where a toolchain has none. */
#ifndef _In_
#define _In_
#endif
#ifndef _In_z_
#define _In_z_
#endif
#ifndef _Maybenull_
#define _Maybenull_
#endif
#ifndef _Ret_z_
#define _Ret_z_
#endif
#ifndef _Ret_maybenull_
#define _Ret_maybenull_
#endif
#ifndef _Ret_maybenull_z_
#define _Ret_maybenull_z_
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Last-error codes of the date-information and template routines. */
#define CHRONALE_E_BAD_MONTH        0x20000001u
#define CHRONALE_E_BAD_WEEKDAY      0x20000002u
#define CHRONALE_E_NAME_ALLOC       0x20000003u
#define CHRONALE_E_VALUE_ALLOC      0x20000004u
#define CHRONALE_E_NULL_TEMPLATE    0x20000005u
#define CHRONALE_E_EMPTY_TEMPLATE   0x20000006u
#define CHRONALE_E_BAD_YEAR         0x20000007u
/* Last-error code of LoadFormatStringLibrary_P6C: its own directory cannot be derived. */
#define CHRONALE_E_NO_DIRECTORY     0x20000012u
/* Last-error codes of the weekday routines. */
#define CHRONALE_E_LOCALE           0x20000001u
#define CHRONALE_E_BAD_STYLE        0x20000003u
#define CHRONALE_E_WEEKDAY_ALLOC    0x20000004u

/* Weekday styles. */
#define CHRONALE_DAY_FULL           0
#define CHRONALE_DAY_ABBREVIATED    1
#define CHRONALE_DAY_FULL_UPPER     2
#define CHRONALE_DAY_ABBR_UPPER     3

/* Each name is a block of its own or NULL (see GetDateInfoA_P6C). */
typedef struct DateInfoA {
  const SYSTEMTIME *lpSysTime;
  _Maybenull_ LPSTR lpszAbbrMonthName;
  _Maybenull_ LPSTR lpszMonthName;
  _Maybenull_ LPSTR lpszAbbrDayName;
  _Maybenull_ LPSTR lpszDayName;
} DateInfoA;

typedef struct DateInfoW {
  const SYSTEMTIME *lpSysTime;
  _Maybenull_ LPWSTR lpszAbbrMonthName;
  _Maybenull_ LPWSTR lpszMonthName;
  _Maybenull_ LPWSTR lpszAbbrDayName;
  _Maybenull_ LPWSTR lpszDayName;
} DateInfoW;

/* ordinal 2, 3: dayIndex 0 (Monday) to 6 (Sunday); a new default-heap block or null. */
_Ret_maybenull_z_ LPSTR __cdecl SpellWeekDayA_ZR(int dayIndex, unsigned style);
_Ret_maybenull_z_ LPWSTR __cdecl SpellWeekDayW_ZR(int dayIndex, unsigned style);
/* ordinal 4, 5: Gregorian years 1582 to 9999; outside them 0 with CHRONALE_E_BAD_YEAR. */
BOOL __stdcall IsLeapYear_ZR(unsigned year);
BOOL __stdcall IsValidGregorianYear_ZR(unsigned year);
/* ordinal 6, 7: a new default-heap string, or the library's constant empty string. */
_Ret_z_ LPSTR __cdecl ReformatSysDateA_P6C(_In_ const SYSTEMTIME *lpDate, _In_z_ LPCSTR lpszTemplate);
_Ret_z_ LPWSTR __cdecl ReformatSysDateW_P6C(_In_ const SYSTEMTIME *lpDate, _In_z_ LPCWSTR lpszTemplate);
/* ordinal 8, 9: the record is returned by value; the caller releases its name blocks. */
DateInfoA __cdecl GetDateInfoA_P6C(_In_ const SYSTEMTIME *lpDate);
DateInfoW __cdecl GetDateInfoW_P6C(_In_ const SYSTEMTIME *lpDate);
/* ordinal 10: the format-strings library mapped as a data file, or null (reported). */
_Ret_maybenull_ HMODULE __cdecl LoadFormatStringLibrary_P6C(void);
/* ordinal 11: 1 (and cleared) when a report was printed since the last query that said 1. */
BOOL __cdecl ChronaleErrorReported_P6C(void);
/* ordinal 12, 13, 14: the current time through a template; bUTC nonzero renders UTC. */
_Ret_maybenull_z_ LPSTR __cdecl FormatTimeNowAP6C(_In_z_ LPCSTR lpszTemplate, BOOL bUTC);
_Ret_maybenull_z_ LPWSTR __cdecl FormatTimeNowWP6C(_In_z_ LPCWSTR lpszTemplate, BOOL bUTC);
_Ret_maybenull_ BSTR __stdcall FormatTimeNowP6C_VB(_In_z_ LPCSTR lpszTemplate, BOOL bUTC);

#ifdef __cplusplus
}
#endif

#endif /* CHRONALE_H */
