/* Bytefence.dll: copy a run of characters into a default-heap block at a character position,
 * enlarging the block first when the run and one character of room behind it do not fit.
 * Both routines are caller-cleans (__cdecl) and exported undecorated (ordinals 2 and 3).
 * Link Bytefence.lib or libBytefence.dll.a (CMake: Bytefence::Bytefence). */
#ifndef BYTEFENCE_H
#define BYTEFENCE_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BYTEFENCE_E_NULL_DEST     0x20000501u /* the destination pointer is null */
#define BYTEFENCE_E_NULL_SOURCE   0x20000502u /* the source pointer is null (destination returned) */
#define BYTEFENCE_E_NOTHING       0x20000503u /* count 0 and an empty source */
#define BYTEFENCE_E_NOT_HEAP      0x20000504u /* not a block of the default heap, or its check faults */

/* Returns the destination, possibly moved, or null; *lpdwNewLength (when given) receives
 * dwPosition + dwCount. A count of 0 copies the whole source string. No terminator is written. */
LPSTR __cdecl BytefenceTcharsA_ZR(LPSTR lpDest, LPCSTR lpSource, DWORD dwPosition, DWORD dwCount,
                                  DWORD *lpdwNewLength);
LPWSTR __cdecl BytefenceTcharsW_ZR(LPWSTR lpDest, LPCWSTR lpSource, DWORD dwPosition, DWORD dwCount,
                                   DWORD *lpdwNewLength);

#ifdef __cplusplus
}
#endif

#endif /* BYTEFENCE_H */
