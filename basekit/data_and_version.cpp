// Modules mapped for their resources only, and the running system's version.
#include "flavour.h"

#include <cstring>

/***********************************************************************
 *              DllLoadAsDataA_ZR
 *
 * The module mapped as a data file (none of its code runs); FreeLibrary releases it.
 */
HMODULE BKAPI DllLoadAsDataA_ZR(LPCSTR lpszFileName) {
  return LoadLibraryExA(lpszFileName, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

/***********************************************************************
 *              DllLoadAsDataW_ZR
 */
HMODULE BKAPI DllLoadAsDataW_ZR(LPCWSTR lpszFileName) {
  return LoadLibraryExW(lpszFileName, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

namespace {

typedef LONG(WINAPI* RtlGetVersionFn)(OSVERSIONINFOEXW* lpVersionInfo);

const DWORD kVersionRecordSize = 284;
static_assert(sizeof(OSVERSIONINFOEXW) == kVersionRecordSize, "RTL_OSVERSIONINFOEXW layout");

}  // namespace

/***********************************************************************
 *              GetOsVersionInfo   (also _GetOsVersionInfo@4)
 *
 * Clears the record, sets its size and fills it through ntdll's RtlGetVersion, looked up on
 * every call. TRUE when RtlGetVersion was found and succeeded. A null record is refused:
 * FALSE with ERROR_INVALID_PARAMETER.
 */
BOOL WINAPI GetOsVersionInfo(OSVERSIONINFOEXW* lpVersionInfo) {
  if (lpVersionInfo == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  memset(lpVersionInfo, 0, kVersionRecordSize);
  lpVersionInfo->dwOSVersionInfoSize = kVersionRecordSize;
  HMODULE hNtdll = GetModuleHandleW(L"ntdll.dll");
  RtlGetVersionFn pfnRtlGetVersion =
      (RtlGetVersionFn)(void*)GetProcAddress(hNtdll, "RtlGetVersion");
  if (pfnRtlGetVersion == nullptr) return FALSE;
  return pfnRtlGetVersion(lpVersionInfo) == 0;
}
