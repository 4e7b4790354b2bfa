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
 * pfn(a1, a2, a3). For platform calls on a hot path (HeapAlloc, HeapFree, HeapValidate): the
 * guard's frame is built in place, in the caller's own code, from the values as they stand in
 * registers or as constants (nothing is written to memory and read back first), so that the
 * guarded call costs no call level beyond the platform's own.
 *
 * The frame, from the lowest address up (the registration record is its first two words):
 *   +0 the chain below, +4 the handler, +8 where a caught exception resumes, +12 ebp, edi,
 *   esi and ebx as they were; with a filter, +28 pfnFilter and +32 lpFilterArgs. What the
 *   compiler knows shortens it: a filter known to be null leaves out the last two words
 *   (SehGuardInlineCatchAllHandler); any other filter takes the frame without the last word
 *   (SehGuardInlineFilterOnlyHandler, whose filter is given null arguments, and which catches
 *   everything for a null filter, as an unoptimised build passes it). No shipped call passes
 *   the filter arguments: the full frame with its handler is the tests' alone
 *   (common/testing/sehkit).
 * The four registers are read back only after a caught exception; a normal return, which the
 * called routine leaves them intact for, drops them with the frame. */
typedef struct SEH_GUARD_INLINE_FRAME {
  struct SEH_GUARD_INLINE_FRAME *lpNext;
  void *pfnHandler;
  void *lpResume;
  DWORD rgdwSaved[4];         /* ebp, edi, esi, ebx */
  SEH_GUARD_FILTER pfnFilter; /* the filtering handlers' frames only */
  void *lpFilterArgs;         /* the tests' full frame only */
} SEH_GUARD_INLINE_FRAME;

/* The handlers of that frame (the platform calls them; they never return for a caught
 * exception). */
EXCEPTION_DISPOSITION __cdecl SehGuardInlineCatchAllHandler(EXCEPTION_RECORD *lpException,
                                                            void *lpEstablisherFrame,
                                                            CONTEXT *lpContext,
                                                            void *lpDispatcherContext);
EXCEPTION_DISPOSITION __cdecl SehGuardInlineFilterOnlyHandler(EXCEPTION_RECORD *lpException,
                                                              void *lpEstablisherFrame,
                                                              CONTEXT *lpContext,
                                                              void *lpDispatcherContext);

/* The frame's first seven words, the call, and the point where both paths meet (1:). A normal
 * return gets there with the result in eax and edx cleared; a caught exception resumes there
 * with esp at the frame, the four registers restored from it, eax 0, edx 1 and the exception's
 * code in ecx (all set by the unwinding code, so the normal path carries nothing of the
 * other). The frame then leaves the chain and its cbFrame - 4 bytes above the first word are
 * dropped. */
#define SEH_GUARD_INLINE_CALL(handler, cbFrame) \
  "pushl %%ebx\n\t"                     \
  "pushl %%esi\n\t"                     \
  "pushl %%edi\n\t"                     \
  "pushl %%ebp\n\t"                     \
  "pushl $1f\n\t"                       \
  "pushl $_" handler "\n\t"             \
  "pushl %%fs:0\n\t"                    \
  "movl  %%esp, %%fs:0\n\t"             \
  "pushl %[a3]\n\t"                     \
  "pushl %[a2]\n\t"                     \
  "pushl %[a1]\n\t"                     \
  "call  *%[pfn]\n\t"                   \
  "xorl  %%edx, %%edx\n"                \
  "1:\n\t"                              \
  "popl  %%fs:0\n\t"                    \
  "addl  $" #cbFrame " - 4, %%esp\n\t"

/* Both paths' results where the caller wants them. */
static __inline__ __attribute__((always_inline)) BOOL SehGuardInlineResult(
    DWORD fCaught, ULONG_PTR uResult, DWORD dwCode, ULONG_PTR *lpResult, DWORD *lpdwCode) {
  if (fCaught) {
    if (lpdwCode != NULL) *lpdwCode = dwCode;
  } else if (lpResult != NULL) {
    *lpResult = uResult;
  }
  return (BOOL)fCaught;
}

static __inline__ __attribute__((always_inline)) BOOL SehGuardCallStdcall3(
    const void *pfn, ULONG_PTR a1, ULONG_PTR a2, ULONG_PTR a3, SEH_GUARD_FILTER pfnFilter,
    ULONG_PTR *lpResult, DWORD *lpdwCode) {
  /* Every operand is a register or a constant, never a memory reference: esp moves while the
   * frame is built. */
  ULONG_PTR uResult;
  DWORD fCaught, dwCode;
  if (__builtin_constant_p(pfnFilter == NULL) && pfnFilter == NULL) {
    __asm__ __volatile__(SEH_GUARD_INLINE_CALL("SehGuardInlineCatchAllHandler", 28)
                         : "=a"(uResult), "=d"(fCaught), "=c"(dwCode)
                         : [pfn] "r"(pfn), [a1] "ri"(a1), [a2] "ri"(a2), [a3] "ri"(a3)
                         : "memory", "cc");
  } else {
    __asm__ __volatile__("pushl %[filter]\n\t"
                         SEH_GUARD_INLINE_CALL("SehGuardInlineFilterOnlyHandler", 32)
                         : "=a"(uResult), "=d"(fCaught), "=c"(dwCode)
                         : [pfn] "r"(pfn), [a1] "ri"(a1), [a2] "ri"(a2), [a3] "ri"(a3),
                           [filter] "ri"(pfnFilter)
                         : "memory", "cc");
  }
  return SehGuardInlineResult(fCaught, uResult, dwCode, lpResult, lpdwCode);
}

/* HeapValidate of one block under the guard, catching every exception: TRUE when the heap's
 * check faulted on the block (an address with nothing mapped behind it), the exception's code in
 * *lpdwCode (which may be null); otherwise *lpfValid holds HeapValidate's answer, nonzero for a
 * live block of that heap. */
static __inline__ __attribute__((always_inline)) BOOL SehGuardHeapValidate(HANDLE hHeap, const void *lpBlock,
                                                                           BOOL *lpfValid, DWORD *lpdwCode) {
  ULONG_PTR uValid = 0;
  BOOL fCaught = SehGuardCallStdcall3((const void *)&HeapValidate, (ULONG_PTR)hHeap, 0, (ULONG_PTR)lpBlock,
                                      NULL, &uValid, lpdwCode);
  if (!fCaught) *lpfValid = (BOOL)uValid;
  return fCaught;
}

/* A guard that a routine written in assembly builds in its own frame, for a platform call on
 * a hot path. The routine's prologue lays the frame out as SehGuardCall's record, from the
 * lowest address up: the chain below and the handler (the registration record), then edi,
 * esi and ebx as its caller had them, then its caller's ebp, which the routine's own ebp
 * points at:
 *   pushl %ebp; movl %esp, %ebp; pushl %ebx; pushl %esi; pushl %edi;
 *   pushl $handler; pushl %fs:0; movl %esp, %fs:0
 * Its handler, a routine of the platform's handler signature, returns
 * SehGuardFrameHandle(lpException, lpEstablisherFrame, filter, resume address). For an
 * exception the filter accepts (a null filter accepts all) the handlers above the record are
 * unwound and the routine resumes at the resume address with esp at the record, ebp, ebx, esi
 * and edi restored, eax 0 and the exception's code in ecx; the record is still the head of the
 * chain. Anything else continues the search. */
EXCEPTION_DISPOSITION __cdecl SehGuardFrameHandle(EXCEPTION_RECORD *lpException, void *lpRecord,
                                                  SEH_GUARD_FILTER pfnFilter, const void *lpResume);

/* An unwind guard: a registration record that catches nothing. When an exception that a
 * handler further down the chain catches unwinds through the frame that holds the guard,
 * pfnOnUnwind(lpContext) is called once, so that the frame can put shared state right before
 * its stack goes away; an exception caught above the guard, or none, leaves it uncalled. The
 * guard is a local of the routine that installs it, which removes it again before it returns
 * (guards and SehGuardCall nest in any order, each removed in the reverse order of its
 * installation). The callback runs during the unwind: it must be short and must not raise.
 * Defined apart from the guard above: a module that uses only this imports nothing for it. */
typedef void(__cdecl *SEH_UNWIND_CALLBACK)(void *lpContext);

typedef struct SEH_UNWIND_GUARD {
  EXCEPTION_REGISTRATION_RECORD Record; /* first: the handler is given its address */
  SEH_UNWIND_CALLBACK pfnOnUnwind;
  void *lpContext;
} SEH_UNWIND_GUARD;

/* Puts lpGuard at the head of the calling thread's handler chain. */
void __cdecl SehUnwindGuardInstall(SEH_UNWIND_GUARD *lpGuard, SEH_UNWIND_CALLBACK pfnOnUnwind,
                                   void *lpContext);
/* Takes lpGuard, the head of the chain, off it again. */
void __cdecl SehUnwindGuardRemove(SEH_UNWIND_GUARD *lpGuard);

#ifdef __cplusplus
}
#endif

#endif /* SEH_GUARD_H */
