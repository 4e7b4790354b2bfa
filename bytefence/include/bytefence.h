/* Bytefence.dll: copy a run of characters into a default-heap block at a character position,
 * enlarging the block first when the run and one character of room behind it do not fit.
 * Both routines are caller-cleans (__cdecl) and exported undecorated (ordinals 2 and 3).
 * Link Bytefence.lib or libBytefence.dll.a (CMake: Bytefence::Bytefence). */
#ifndef BYTEFENCE_H
#define BYTEFENCE_H

#include <windows.h>

/* Source annotations for the analysers of Windows compilers (sal.h, which windows.h brings
 * in); empty where a toolchain has none. */
#ifndef _In_
#define _In_
#endif
#ifndef _Inout_
#define _Inout_
#endif
#ifndef _Out_opt_
#define _Out_opt_
#endif
#ifndef _Ret_maybenull_
#define _Ret_maybenull_
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define BYTEFENCE_E_NULL_DEST     0x20000501u /* the destination pointer is null */
#define BYTEFENCE_E_NULL_SOURCE   0x20000502u /* the source pointer is null (destination returned) */
#define BYTEFENCE_E_NOTHING       0x20000503u /* count 0 and an empty source */
#define BYTEFENCE_E_NOT_HEAP      0x20000504u /* not a block of the default heap, or its check faults */

/* Returns the destination, possibly moved, or null; *lpdwNewLength (when given) receives
 * dwPosition + dwCount. A count of 0 copies the whole source string. No terminator is written. */
_Ret_maybenull_ LPSTR __cdecl BytefenceTcharsA_ZR(_Inout_ LPSTR lpDest, _In_ LPCSTR lpSource,
                                                  DWORD dwPosition, DWORD dwCount,
                                                  _Out_opt_ DWORD *lpdwNewLength);
_Ret_maybenull_ LPWSTR __cdecl BytefenceTcharsW_ZR(_Inout_ LPWSTR lpDest, _In_ LPCWSTR lpSource,
                                                   DWORD dwPosition, DWORD dwCount,
                                                   _Out_opt_ DWORD *lpdwNewLength);

#ifdef __cplusplus
}
#endif

#endif /* BYTEFENCE_H */
