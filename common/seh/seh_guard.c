/* The structured-exception guard: a registration record on the thread's handler chain, a
 * handler that unwinds to it and resumes the guarded call's caller. See seh_guard.h. */
#include "seh_guard.h"

/* The guard's registration record, on the stack of SehGuardCall. The first two members are
 * the platform's EXCEPTION_REGISTRATION_RECORD; the offsets are used by the code below. */
typedef struct SEH_GUARD_FRAME {
  struct SEH_GUARD_FRAME *lpNext; /* +0  the chain below this record */
  void *pfnHandler;               /* +4  SehGuardHandler */
  SEH_GUARD_FILTER pfnFilter;     /* +8 */
  void *lpFilterArgs;             /* +12 */
  DWORD dwCode;                   /* +16 the code of the caught exception */
  void *lpGuardEbp;               /* +20 ebp of SehGuardCall */
  void *lpGuardEsp;               /* +24 esp of SehGuardCall while the body runs */
} SEH_GUARD_FRAME;

typedef char SEH_GUARD_FRAME_IS_28_BYTES[sizeof(SEH_GUARD_FRAME) == 28 ? 1 : -1];

/* Unwinds the handlers above the record and resumes SehGuardCall (never returns). */
void __cdecl SehGuardUnwindAndResume(SEH_GUARD_FRAME *lpFrame, EXCEPTION_RECORD *lpRecord);

__attribute__((used)) static EXCEPTION_DISPOSITION __cdecl SehGuardHandler(
    EXCEPTION_RECORD *lpRecord, void *lpEstablisherFrame, CONTEXT *lpContext,
    void *lpDispatcherContext) {
  SEH_GUARD_FRAME *lpFrame = (SEH_GUARD_FRAME *)lpEstablisherFrame;
  (void)lpContext;
  (void)lpDispatcherContext;
  if (lpRecord->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
    return ExceptionContinueSearch;
  if (lpFrame->pfnFilter != NULL && !lpFrame->pfnFilter(lpRecord, lpFrame->lpFilterArgs))
    return ExceptionContinueSearch;
  lpFrame->dwCode = lpRecord->ExceptionCode;
  SehGuardUnwindAndResume(lpFrame, lpRecord);
  return ExceptionContinueSearch; /* not reached */
}

/* BOOL SehGuardCall(pfnBody, lpArgs, pfnFilter, lpFilterArgs, lpResult, lpdwCode)
 * Arguments at 8(%ebp) .. 28(%ebp); the record at -40(%ebp), below the saved ebx, esi, edi.
 *
 * void SehGuardUnwindAndResume(lpFrame, lpRecord)
 * RtlUnwind(lpFrame, 0, lpRecord, 0) calls the handlers above the record with the unwinding
 * flag and leaves the record at the head of the chain. No register is trusted after it: the
 * record is read back from the argument slot, ebp and esp are reloaded from it, and the common
 * epilogue of SehGuardCall restores ebx, esi and edi from where its prologue saved them. */
__asm__(
    ".text\n"
    ".globl _SehGuardCall\n"
    ".def _SehGuardCall; .scl 2; .type 32; .endef\n"
    "_SehGuardCall:\n"
    "  pushl %ebp\n"
    "  movl  %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  subl  $28, %esp\n"
    "  movl  $_SehGuardHandler, 4(%esp)\n"
    "  movl  16(%ebp), %eax\n"
    "  movl  %eax, 8(%esp)\n"
    "  movl  20(%ebp), %eax\n"
    "  movl  %eax, 12(%esp)\n"
    "  movl  $0, 16(%esp)\n"
    "  movl  %ebp, 20(%esp)\n"
    "  movl  %esp, 24(%esp)\n"
    "  movl  %fs:0, %eax\n"
    "  movl  %eax, 0(%esp)\n"
    "  movl  %esp, %fs:0\n"
    "  pushl 12(%ebp)\n"
    "  call  *8(%ebp)\n"
    "  addl  $4, %esp\n"
    "  movl  0(%esp), %ecx\n"
    "  movl  %ecx, %fs:0\n"
    "  movl  24(%ebp), %ecx\n"
    "  testl %ecx, %ecx\n"
    "  jz    1f\n"
    "  movl  %eax, (%ecx)\n"
    "1:\n"
    "  xorl  %eax, %eax\n"
    "  jmp   3f\n"
    "SehGuardResumePoint:\n"
    "  cld\n"
    "  movl  0(%esp), %ecx\n"
    "  movl  %ecx, %fs:0\n"
    "  movl  28(%ebp), %ecx\n"
    "  testl %ecx, %ecx\n"
    "  jz    2f\n"
    "  movl  16(%esp), %edx\n"
    "  movl  %edx, (%ecx)\n"
    "2:\n"
    "  movl  $1, %eax\n"
    "3:\n"
    "  leal  -12(%ebp), %esp\n"
    "  popl  %edi\n"
    "  popl  %esi\n"
    "  popl  %ebx\n"
    "  popl  %ebp\n"
    "  ret\n"
    "\n"
    ".globl _SehGuardUnwindAndResume\n"
    ".def _SehGuardUnwindAndResume; .scl 2; .type 32; .endef\n"
    "_SehGuardUnwindAndResume:\n"
    "  pushl $0\n"
    "  pushl 12(%esp)\n"
    "  pushl $0\n"
    "  pushl 16(%esp)\n"
    "  call  _RtlUnwind@16\n"
    "  movl  4(%esp), %eax\n"
    "  movl  20(%eax), %ebp\n"
    "  movl  24(%eax), %esp\n"
    "  jmp   SehGuardResumePoint\n"
    "\n"
    ".globl _SehGuardChainHead\n"
    ".def _SehGuardChainHead; .scl 2; .type 32; .endef\n"
    "_SehGuardChainHead:\n"
    "  movl  %fs:0, %eax\n"
    "  ret\n");
