/* Nameplate32.dll: string-table texts, program identity and time stamps for the system's
 * programs. Callee-cleans (__stdcall) exports stand decorated in the export table
 * (_Name@bytes); NMPL_ProgramIDFromArgV_CDecl is caller-cleans and undecorated.
 * Link Nameplate32.lib or libNameplate32.dll.a (CMake: Nameplate32::Nameplate32). */
#ifndef NAMEPLATE32_H
#define NAMEPLATE32_H

#include <windows.h>

/* Source annotations for the analysers of Windows compilers (sal.h, which windows.h brings
 * in); empty where a toolchain has none. */
#ifndef _In_
#define _In_
#endif
#ifndef _In_opt_
#define _In_opt_
#endif
#ifndef _In_opt_z_
#define _In_opt_z_
#endif
#ifndef _Out_opt_
#define _Out_opt_
#endif
#ifndef _Ret_z_
#define _Ret_z_
#endif
#ifndef _Ret_maybenull_z_
#define _Ret_maybenull_z_
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define NMPL_E_STRING_NOT_FOUND 0x2000C000u /* a missing string with no last error to report */

/* A read-only pointer to string iStringId in hModule's string table (NULL: the program).
 * lpLength, when given, receives the stored count minus one. */
_Ret_z_ LPCWSTR __stdcall NMPL_GetUnicodeStringPointer(_In_opt_ HINSTANCE hModule, UINT iStringId,
                                                      _Out_opt_ int *lpLength);
/* Reports a string that could not be loaded; returns the status it reported. */
DWORD __stdcall NMPL_ReportLoadStringError(_In_opt_ HINSTANCE hModule, UINT iStringId, ULONG_PTR reserved);

/* The program ID (file name without directory and extension) of a path, in a new
 * default-heap block, or one of the library's static failure texts. */
_Ret_z_ LPWSTR __cdecl NMPL_ProgramIDFromArgV_CDecl(_In_opt_z_ LPCWSTR lpszPath);
_Ret_z_ LPWSTR __stdcall NMPL_ProgramIDFromArgV_StdCall(_In_opt_z_ LPCWSTR lpszPath);

/* A time stamp rendered through template dwFormatId of the format-strings library, already
 * handed to Reclaimer32 for release: use it at once, never release it. NULL on failure. */
_Ret_maybenull_z_ LPWSTR __stdcall NMPL_FormatSystemTime(DWORD dwFormatId, _In_ const SYSTEMTIME *lpTime);
_Ret_maybenull_z_ LPWSTR __stdcall NMPL_FormatCurrentTime(DWORD dwFormatId, BOOL bUTC);

#ifdef __cplusplus
}
#endif

#endif /* NAMEPLATE32_H */
