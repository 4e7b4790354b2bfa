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

/* ebp is kept where the routine cannot reach it, so that the report is written even when the
 * routine returned with it wrong. */
__attribute__((used)) static DWORD s_dwCallerEbp __asm__("_SehKitCallerEbp");

__asm__(
    ".text\n"
    ".globl _SehKitCallMarked\n"
    ".def _SehKitCallMarked; .scl 2; .type 32; .endef\n"
    "_SehKitCallMarked:\n"
    "  pushl %ebp\n"
    "  movl  %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl  %ebp, _SehKitCallerEbp\n"
    "  pushl 12(%ebp)\n"
    "  movl  $0x11111111, %ebx\n"
    "  movl  $0x22222222, %esi\n"
    "  movl  $0x33333333, %edi\n"
    "  call  *8(%ebp)\n"
    "  movl  %ebp, %ecx\n"
    "  movl  _SehKitCallerEbp, %ebp\n"
    "  movl  16(%ebp), %edx\n"
    "  movl  %eax, 0(%edx)\n"
    "  movl  %ebx, 4(%edx)\n"
    "  movl  %esi, 8(%edx)\n"
    "  movl  %edi, 12(%edx)\n"
    "  movl  %ecx, 16(%edx)\n"
    "  movl  %ebp, 20(%edx)\n"
    "  leal  -16(%ebp), %eax\n" /* esp with the argument still pushed */
    "  movl  %esp, %ecx\n"
    "  subl  %eax, %ecx\n"
    "  movl  %ecx, 24(%edx)\n"
    "  leal  -12(%ebp), %esp\n"
    "  popl  %edi\n"
    "  popl  %esi\n"
    "  popl  %ebx\n"
    "  popl  %ebp\n"
    "  ret\n");
