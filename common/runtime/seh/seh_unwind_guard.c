/* The unwind guard: one registration record on the thread's handler chain, whose handler only
 * answers the unwinding pass. See seh_guard.h. */
#include "seh_guard.h"

static EXCEPTION_DISPOSITION __cdecl SehUnwindGuardHandler(EXCEPTION_RECORD *lpException,
                                                           void *lpEstablisherFrame,
                                                           CONTEXT *lpContext,
                                                           void *lpDispatcherContext) {
  (void)lpContext;
  (void)lpDispatcherContext;
  if (lpException->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) {
    SEH_UNWIND_GUARD *lpGuard = (SEH_UNWIND_GUARD *)lpEstablisherFrame;
    lpGuard->pfnOnUnwind(lpGuard->lpContext);
  }
  return ExceptionContinueSearch;
}

/* The record is complete before it becomes the head, and the chain is changed by one store
 * each way: a handler never sees half a record. */
void __cdecl SehUnwindGuardInstall(SEH_UNWIND_GUARD *lpGuard, SEH_UNWIND_CALLBACK pfnOnUnwind,
                                   void *lpContext) {
  EXCEPTION_REGISTRATION_RECORD *lpHead;
  lpGuard->pfnOnUnwind = pfnOnUnwind;
  lpGuard->lpContext = lpContext;
  /* The platform calls the handler as the caller-cleans routine it is. */
  lpGuard->Record.Handler = (PEXCEPTION_ROUTINE)(void *)SehUnwindGuardHandler;
  __asm__ __volatile__("movl %%fs:0, %0" : "=r"(lpHead));
  lpGuard->Record.Next = lpHead;
  __asm__ __volatile__("movl %0, %%fs:0" : : "r"(&lpGuard->Record) : "memory");
}

void __cdecl SehUnwindGuardRemove(SEH_UNWIND_GUARD *lpGuard) {
  __asm__ __volatile__("movl %0, %%fs:0" : : "r"(lpGuard->Record.Next) : "memory");
}
