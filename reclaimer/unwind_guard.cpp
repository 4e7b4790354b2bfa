// The unwind guard: one record on the thread's handler chain.
#include "unwind_guard.h"

namespace reclaimer {

namespace {

EXCEPTION_DISPOSITION __cdecl UnwindGuardHandler(EXCEPTION_RECORD *lpRecord, void *lpFrame,
                                                 CONTEXT *lpContext, void *lpDispatcher) {
  (void)lpContext;
  (void)lpDispatcher;
  if (lpRecord->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) {
    UnwindGuard *lpGuard = (UnwindGuard *)lpFrame;
    lpGuard->pfnOnUnwind(lpGuard->lpContext);
  }
  return ExceptionContinueSearch;
}

}  // namespace

void InstallUnwindGuard(UnwindGuard *lpGuard, UnwindCallback pfnOnUnwind, void *lpContext) {
  lpGuard->pfnOnUnwind = pfnOnUnwind;
  lpGuard->lpContext = lpContext;
  // The system calls a frame's handler the C way and restores its own stack pointer after the
  // call, whatever convention the header's type names: the cast through void * says so.
  lpGuard->Record.Handler = (PEXCEPTION_ROUTINE)(void *)UnwindGuardHandler;
  NT_TIB *lpTib = ThreadTib();
  lpGuard->Record.Next = lpTib->ExceptionList;
  asm volatile("" ::: "memory");
  lpTib->ExceptionList = &lpGuard->Record;
  asm volatile("" ::: "memory");
}

void RemoveUnwindGuard(UnwindGuard *lpGuard) {
  asm volatile("" ::: "memory");
  ThreadTib()->ExceptionList = lpGuard->Record.Next;
  asm volatile("" ::: "memory");
}

}  // namespace reclaimer
