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

void InstallUnwindGuard(UnwindGuard *lpGuard, UnwindCallback pfnOnUnwind, void *lpContext);
void RemoveUnwindGuard(UnwindGuard *lpGuard);

}  // namespace reclaimer
