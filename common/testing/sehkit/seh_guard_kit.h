/* What the tests of the structured-exception guards need beyond the guards themselves: the
 * head of the handler chain, and the callee-cleans entry with filter arguments (the full
 * inline frame, which no shipped call builds). */
#ifndef SEH_GUARD_KIT_H
#define SEH_GUARD_KIT_H

#include "seh_guard.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The head of the calling thread's handler chain, for checks that it is left as found. */
void *__cdecl SehGuardChainHead(void);

/* What a routine of one 32-bit argument left behind: eax, ebx, esi, edi and ebp as it
 * returned, ebp as it was before the call, and how many bytes of argument it removed (4 for
 * callee-cleans, 0 for caller-cleans). */
typedef struct SEH_KIT_REGISTERS {
  DWORD dwEax, dwEbx, dwEsi, dwEdi, dwEbp, dwEbpBefore, cbRemoved;
} SEH_KIT_REGISTERS;

/* Calls pfn(dwArg), of either convention, with 0x11111111, 0x22222222 and 0x33333333 in ebx,
 * esi and edi, and reports into *lpAfter; the registers are its own again afterwards, whatever
 * the routine did to them. */
void __cdecl SehKitCallMarked(const void *pfn, DWORD dwArg, SEH_KIT_REGISTERS *lpAfter);

/* The handler of the full frame: pfnFilter(lpException, lpFilterArgs) decides, a null filter
 * catches everything. */
EXCEPTION_DISPOSITION __cdecl SehGuardInlineFilterHandler(EXCEPTION_RECORD *lpException,
                                                          void *lpEstablisherFrame,
                                                          CONTEXT *lpContext,
                                                          void *lpDispatcherContext);

/* SehGuardCallStdcall3 with any filter and filter arguments, known or not where the call is
 * compiled: always the full frame. */
static __inline__ __attribute__((always_inline)) BOOL SehGuardCallStdcall3WithArgs(
    const void *pfn, ULONG_PTR a1, ULONG_PTR a2, ULONG_PTR a3, SEH_GUARD_FILTER pfnFilter,
    void *lpFilterArgs, ULONG_PTR *lpResult, DWORD *lpdwCode) {
  ULONG_PTR uResult;
  DWORD fCaught, dwCode;
  __asm__ __volatile__("pushl %[fargs]\n\t"
                       "pushl %[filter]\n\t"
                       SEH_GUARD_INLINE_CALL("SehGuardInlineFilterHandler", 36)
                       : "=a"(uResult), "=d"(fCaught), "=c"(dwCode)
                       : [pfn] "r"(pfn), [a1] "ri"(a1), [a2] "ri"(a2), [a3] "ri"(a3),
                         [filter] "ri"(pfnFilter), [fargs] "ri"(lpFilterArgs)
                       : "memory", "cc");
  return SehGuardInlineResult(fCaught, uResult, dwCode, lpResult, lpdwCode);
}

#ifdef __cplusplus
}
#endif

#endif /* SEH_GUARD_KIT_H */
