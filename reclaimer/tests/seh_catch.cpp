// The catching frame: the handler records the exception, unwinds to its own frame and jumps
// back into CallCatching.
#include "seh_catch.h"

#include "unwind_guard.h"

namespace sehtest {

namespace {

struct CatchFrame {
  EXCEPTION_REGISTRATION_RECORD Record;  // first: the handler is given its address
  void *JumpBuffer[5];
  DWORD dwCode;
  DWORD dwFlags;
};

EXCEPTION_DISPOSITION __cdecl CatchHandler(EXCEPTION_RECORD *lpRecord, void *lpFrame, CONTEXT *,
                                           void *) {
  if (lpRecord->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
    return ExceptionContinueSearch;
  CatchFrame *lpCatch = (CatchFrame *)lpFrame;
  lpCatch->dwCode = lpRecord->ExceptionCode;
  lpCatch->dwFlags = lpRecord->ExceptionFlags;
  RtlUnwind(lpFrame, nullptr, lpRecord, nullptr);
  __builtin_longjmp(lpCatch->JumpBuffer, 1);
}

}  // namespace

__attribute__((noinline)) Caught CallCatching(void (*pfnBody)(void *), void *lpContext) {
  NT_TIB *lpTib = reclaimer::ThreadTib();
  volatile CatchFrame frame = {};
  frame.Record.Handler = (PEXCEPTION_ROUTINE)(void *)CatchHandler;  // called the C way
  frame.Record.Next = lpTib->ExceptionList;
  lpTib->ExceptionList = (EXCEPTION_REGISTRATION_RECORD *)&frame.Record;
  if (__builtin_setjmp((void **)frame.JumpBuffer) == 0) {
    pfnBody(lpContext);
    lpTib->ExceptionList = frame.Record.Next;
    return {false, 0, 0};
  }
  lpTib = reclaimer::ThreadTib();
  lpTib->ExceptionList = frame.Record.Next;
  return {true, frame.dwCode, frame.dwFlags};
}

}  // namespace sehtest
