/* A structured-exception guard for 32-bit code built without compiler support for __try.
 *
 * SehGuardCall runs a body routine with a registration record of its own on the calling
 * thread's handler chain (fs:[0]). When a structured exception is raised inside the body and
 * the filter accepts it, the guard unwinds every handler registered above its record (they see
 * the unwinding flag and clean up), takes its record off the chain and returns to its caller
 * with the exception's code; the body is abandoned at the point of the exception. An exception
 * the filter declines continues its search for a handler below the guard, that is, in the
 * caller's own handlers, as if the guard were not there.
 *
 * Guarantees:
 *  - on every path (normal return, caught exception, exception passed on and caught further
 *    down) the handler chain is exactly as the guard found it when the guard is left;
 *  - after a caught exception ebx, esi, edi, ebp and esp are those of the caller of
 *    SehGuardCall, as a normal return would leave them;
 *  - guards nest: an inner guard that declines an exception is unwound by an outer one that
 *    accepts it.
 *
 * The body must not let a C++ exception escape: those do not travel through this record.
 * The filter runs during dispatch, on the stack of the raising code: it must be short and must
 * not raise. The guard's own routines are caller-cleans (cdecl). The guard touches no last-error value. */
#ifndef SEH_GUARD_H
#define SEH_GUARD_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The guarded work. Its result is passed back through SehGuardCall. */
typedef ULONG_PTR(__cdecl *SEH_GUARD_BODY)(void *lpArgs);

/* Decides whether the guard handles an exception: nonzero to catch it, zero to let it pass
 * on. A null filter catches every exception. */
typedef BOOL(__cdecl *SEH_GUARD_FILTER)(const EXCEPTION_RECORD *lpRecord, void *lpFilterArgs);

/* Runs pfnBody(lpArgs) under the guard.
 *  - Normal return: returns FALSE, *lpResult holds the body's result, *lpdwCode is untouched.
 *  - Caught exception: returns TRUE, *lpdwCode holds the exception code, *lpResult is
 *    untouched.
 * lpResult and lpdwCode may be null when the caller does not need them. */
BOOL __cdecl SehGuardCall(SEH_GUARD_BODY pfnBody, void *lpArgs, SEH_GUARD_FILTER pfnFilter,
                          void *lpFilterArgs, ULONG_PTR *lpResult, DWORD *lpdwCode);

/* The same for a callee-cleans (stdcall) routine of three 32-bit arguments, called directly:
 * pfn(a1, a2, a3). For platform calls on a hot path (HeapAlloc, HeapFree, HeapSize), where a
 * body routine in between would cost a call of its own. */
BOOL __cdecl SehGuardCallStdcall3(const void *pfn, ULONG_PTR a1, ULONG_PTR a2, ULONG_PTR a3,
                                  SEH_GUARD_FILTER pfnFilter, void *lpFilterArgs,
                                  ULONG_PTR *lpResult, DWORD *lpdwCode);

/* The head of the calling thread's handler chain, for checks that it is left as found. */
void *__cdecl SehGuardChainHead(void);

#ifdef __cplusplus
}
#endif

#endif /* SEH_GUARD_H */
