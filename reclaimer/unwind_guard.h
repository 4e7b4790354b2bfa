// A frame-based handler that never handles anything: when an exception that somebody else
// handles unwinds through the guarded frame, it calls back so that the frame can put shared
// state right before its stack goes away. Install and remove in the same routine, in that
// order; the guard must live in that routine's frame.
#pragma once

#include <windows.h>

namespace reclaimer {

typedef void (*UnwindCallback)(void *lpContext);

struct UnwindGuard {
  EXCEPTION_REGISTRATION_RECORD Record;  // first: the handler is given its address
  UnwindCallback pfnOnUnwind;
  void *lpContext;
};

// The running thread's information block, whose own address lies at fs:[0x18]. (Read here
// rather than through NtCurrentTeb, whose segment read GCC takes for an out-of-bounds access.)
inline NT_TIB *ThreadTib() {
  NT_TIB *lpTib;
  asm("movl %%fs:0x18, %0" : "=r"(lpTib));
  return lpTib;
}

void InstallUnwindGuard(UnwindGuard *lpGuard, UnwindCallback pfnOnUnwind, void *lpContext);
void RemoveUnwindGuard(UnwindGuard *lpGuard);

}  // namespace reclaimer
