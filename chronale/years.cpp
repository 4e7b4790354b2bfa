// IsValidGregorianYear_ZR / IsLeapYear_ZR: the years of the Gregorian calendar that Chronale
// serves.
#include <windows.h>

#include "chronale.h"

namespace chronale {

namespace {

constexpr unsigned kFirstGregorianYear = 1582;
constexpr unsigned kLastGregorianYear = 9999;

}  // namespace

}  // namespace chronale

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
