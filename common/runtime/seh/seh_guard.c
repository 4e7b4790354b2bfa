/* The structured-exception guard: a registration record on the thread's handler chain, a
 * handler that unwinds to it and resumes the guarded call's caller. See seh_guard.h. */
#include "seh_guard.h"

/* The stack of a guard while its routine runs, from the lowest address up: the registration
 * record (the platform's EXCEPTION_REGISTRATION_RECORD, two words), the registers the entry
 * point saved, its return address and its own arguments, which the handler reads in place.
 * The entry point's ebp points 20 bytes above the record. */
typedef struct SEH_GUARD_RECORD {
  struct SEH_GUARD_RECORD *lpNext; /* +0  the chain below this record */
  void *pfnHandler;                /* +4 */
  DWORD dwSavedEdi;                /* +8 */
  DWORD dwSavedEsi;                /* +12 */
  DWORD dwSavedEbx;                /* +16 */
  DWORD dwSavedEbp;                /* +20 the entry point's ebp points here */
  void *lpReturnAddress;           /* +24 */
} SEH_GUARD_RECORD;

/* SehGuardCall's arguments above the record. */
typedef struct SEH_GUARD_BODY_FRAME {
  SEH_GUARD_RECORD record;
  SEH_GUARD_BODY pfnBody;
  void *lpArgs;
  SEH_GUARD_FILTER pfnFilter;
  void *lpFilterArgs;
  ULONG_PTR *lpResult;
  DWORD *lpdwCode;
} SEH_GUARD_BODY_FRAME;

typedef char SEH_GUARD_LAYOUT_CHECK[sizeof(SEH_GUARD_RECORD) == 28 &&
                                            sizeof(SEH_GUARD_BODY_FRAME) == 52 &&
                                            sizeof(SEH_GUARD_INLINE_FRAME) == 36
                                        ? 1
                                        : -1];

/* Unwinds the handlers above the record and resumes the guard's caller (never returns). */
void __cdecl SehGuardUnwindAndResume(SEH_GUARD_RECORD *lpRecord, EXCEPTION_RECORD *lpException);

/* A guard catches an exception while it is being dispatched, when its filter (if any)
 * accepts it; during an unwind it only lets the unwind pass. */
static BOOL Catches(EXCEPTION_RECORD *lpException, SEH_GUARD_FILTER pfnFilter, void *lpFilterArgs) {
  if (lpException->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return FALSE;
  return pfnFilter == NULL || pfnFilter(lpException, lpFilterArgs);
}

static EXCEPTION_DISPOSITION Handle(EXCEPTION_RECORD *lpException, SEH_GUARD_RECORD *lpRecord,
                                    SEH_GUARD_FILTER pfnFilter, void *lpFilterArgs,
                                    DWORD *lpdwCode) {
  if (!Catches(lpException, pfnFilter, lpFilterArgs)) return ExceptionContinueSearch;
  if (lpdwCode != NULL) *lpdwCode = lpException->ExceptionCode;
  SehGuardUnwindAndResume(lpRecord, lpException);
  return ExceptionContinueSearch; /* not reached */
}

__attribute__((used)) static EXCEPTION_DISPOSITION __cdecl SehGuardBodyHandler(
    EXCEPTION_RECORD *lpException, void *lpEstablisherFrame, CONTEXT *lpContext,
    void *lpDispatcherContext) {
  SEH_GUARD_BODY_FRAME *lpFrame = (SEH_GUARD_BODY_FRAME *)lpEstablisherFrame;
  (void)lpContext;
  (void)lpDispatcherContext;
  return Handle(lpException, &lpFrame->record, lpFrame->pfnFilter, lpFrame->lpFilterArgs,
                lpFrame->lpdwCode);
}

/* Unwinds the handlers above an inline frame and resumes at its resume address with esp at
 * the frame (never returns). */
void __cdecl SehGuardInlineUnwindAndResume(SEH_GUARD_INLINE_FRAME *lpFrame,
                                           EXCEPTION_RECORD *lpException);

static EXCEPTION_DISPOSITION HandleInline(EXCEPTION_RECORD *lpException,
                                          SEH_GUARD_INLINE_FRAME *lpFrame,
                                          SEH_GUARD_FILTER pfnFilter, void *lpFilterArgs) {
  if (!Catches(lpException, pfnFilter, lpFilterArgs)) return ExceptionContinueSearch;
  SehGuardInlineUnwindAndResume(lpFrame, lpException);
  return ExceptionContinueSearch; /* not reached */
}

/* Each handler reads only the words its frame has (see SEH_GUARD_INLINE_FRAME). */
EXCEPTION_DISPOSITION __cdecl SehGuardInlineCatchAllHandler(EXCEPTION_RECORD *lpException,
                                                            void *lpEstablisherFrame,
                                                            CONTEXT *lpContext,
                                                            void *lpDispatcherContext) {
  (void)lpContext;
  (void)lpDispatcherContext;
  return HandleInline(lpException, (SEH_GUARD_INLINE_FRAME *)lpEstablisherFrame, NULL, NULL);
}

EXCEPTION_DISPOSITION __cdecl SehGuardInlineFilterOnlyHandler(EXCEPTION_RECORD *lpException,
                                                              void *lpEstablisherFrame,
                                                              CONTEXT *lpContext,
                                                              void *lpDispatcherContext) {
  SEH_GUARD_INLINE_FRAME *lpFrame = (SEH_GUARD_INLINE_FRAME *)lpEstablisherFrame;
  (void)lpContext;
  (void)lpDispatcherContext;
  return HandleInline(lpException, lpFrame, lpFrame->pfnFilter, NULL);
}

/* Unwinds the handlers above a routine's own record and resumes it (never returns). */
void __cdecl SehGuardFrameUnwindAndResume(void *lpRecord, EXCEPTION_RECORD *lpException,
                                          const void *lpResume);

EXCEPTION_DISPOSITION __cdecl SehGuardFrameHandle(EXCEPTION_RECORD *lpException, void *lpRecord,
                                                  SEH_GUARD_FILTER pfnFilter, const void *lpResume) {
  if (!Catches(lpException, pfnFilter, NULL)) return ExceptionContinueSearch;
  SehGuardFrameUnwindAndResume(lpRecord, lpException, lpResume);
  return ExceptionContinueSearch; /* not reached */
}

/* The start of both unwinders below, entered with (record, exception record, ...) as their
 * arguments: RtlUnwind(record, 0, exception record, 0), the exception's code read first and
 * kept on the stack across it, then in ecx; esp is back at the return address. */
#define SEH_GUARD_UNWIND_KEEPING_CODE \
  "  movl  8(%esp), %eax\n"          \
  "  pushl (%eax)\n"                 \
  "  pushl $0\n"                     \
  "  pushl 16(%esp)\n"               \
  "  pushl $0\n"                     \
  "  pushl 20(%esp)\n"               \
  "  call  _RtlUnwind@16\n"          \
  "  popl  %ecx\n"

/* SehGuardCall: save ebp, ebx, esi, edi; push the record (its handler and the old chain head)
 * and make it the head; call; take the record off the chain; store the result; return FALSE.
 * Nothing else is stored on the way in. Its arguments are at 8 .. 28(%ebp); the body is
 * caller-cleans.
 *
 * SehGuardUnwindAndResume(lpRecord, lpException): RtlUnwind(lpRecord, 0, lpException, 0)
 * calls the handlers above the record with the unwinding flag and leaves the record at the
 * head of the chain. No register is trusted after it: the record is read back from the
 * argument slot, esp and ebp are rebuilt from its address, and the common epilogue restores
 * ebx, esi and edi from where the prologue saved them. */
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
    "  pushl $_SehGuardBodyHandler\n"
    "  pushl %fs:0\n"
    "  movl  %esp, %fs:0\n"
    "  pushl 12(%ebp)\n"
    "  call  *8(%ebp)\n"
    "  movl  -20(%ebp), %ecx\n"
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
    "  movl  %eax, %esp\n"
    "  leal  20(%eax), %ebp\n"
    "  jmp   SehGuardResumePoint\n"
    "\n"
    /* SehGuardInlineUnwindAndResume(lpFrame, lpException): the same unwinding for an inline
     * frame, then esp at the frame, ebp, edi, esi and ebx as the frame kept them, and on to
     * the frame's resume address with eax 0, edx 1 and the exception's code in ecx. The code
     * is read first and kept on the stack across the unwind. */
    ".globl _SehGuardInlineUnwindAndResume\n"
    ".def _SehGuardInlineUnwindAndResume; .scl 2; .type 32; .endef\n"
    "_SehGuardInlineUnwindAndResume:\n"
    SEH_GUARD_UNWIND_KEEPING_CODE
    "  movl  4(%esp), %esp\n"
    "  movl  12(%esp), %ebp\n"
    "  movl  16(%esp), %edi\n"
    "  movl  20(%esp), %esi\n"
    "  movl  24(%esp), %ebx\n"
    "  cld\n"
    "  xorl  %eax, %eax\n"
    "  movl  $1, %edx\n"
    "  jmp   *8(%esp)\n"
    "\n"
    /* SehGuardFrameUnwindAndResume(lpRecord, lpException, lpResume): the same unwinding for a
     * routine's own record (laid out as SehGuardCall's), then esp at the record, edi, esi and
     * ebx from it, ebp 20 bytes above it, and on to lpResume with eax 0 and the code in ecx. */
    ".globl _SehGuardFrameUnwindAndResume\n"
    ".def _SehGuardFrameUnwindAndResume; .scl 2; .type 32; .endef\n"
    "_SehGuardFrameUnwindAndResume:\n"
    SEH_GUARD_UNWIND_KEEPING_CODE
    "  movl  12(%esp), %edx\n"
    "  movl  4(%esp), %esp\n"
    "  movl  8(%esp), %edi\n"
    "  movl  12(%esp), %esi\n"
    "  movl  16(%esp), %ebx\n"
    "  leal  20(%esp), %ebp\n"
    "  cld\n"
    "  xorl  %eax, %eax\n"
    "  jmp   *%edx\n");
