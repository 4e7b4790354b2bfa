/* The callee-cleans entry as an unoptimised build compiles it, where nothing is known of the
 * filter where the call is compiled: it must still build, and a null filter still catches
 * everything. */
#include <windows.h>

#include "seh_guard.h"

BOOL __cdecl UnoptimisedStdcall3(const void *pfn, ULONG_PTR a1, ULONG_PTR a2, ULONG_PTR a3,
                                 SEH_GUARD_FILTER pfnFilter, ULONG_PTR *lpResult, DWORD *lpdwCode) {
  return SehGuardCallStdcall3(pfn, a1, a2, a3, pfnFilter, lpResult, lpdwCode);
}
