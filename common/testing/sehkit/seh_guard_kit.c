/* The guards' test kit. See seh_guard_kit.h. */
#include "seh_guard_kit.h"

void *__cdecl SehGuardChainHead(void) {
  void *lpHead;
  __asm__ __volatile__("movl %%fs:0, %0" : "=r"(lpHead));
  return lpHead;
}

/* The filter decides while the exception is dispatched; the rest, the unwinding pass
 * included, is the catch-all handler's, which reads only the frame's first seven words. */
EXCEPTION_DISPOSITION __cdecl SehGuardInlineFilterHandler(EXCEPTION_RECORD *lpException,
                                                          void *lpEstablisherFrame,
                                                          CONTEXT *lpContext,
                                                          void *lpDispatcherContext) {
  SEH_GUARD_INLINE_FRAME *lpFrame = (SEH_GUARD_INLINE_FRAME *)lpEstablisherFrame;
  BOOL fDispatching = !(lpException->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND));
  if (fDispatching && lpFrame->pfnFilter != NULL &&
      !lpFrame->pfnFilter(lpException, lpFrame->lpFilterArgs))
    return ExceptionContinueSearch;
  return SehGuardInlineCatchAllHandler(lpException, lpEstablisherFrame, lpContext,
                                       lpDispatcherContext);
}
