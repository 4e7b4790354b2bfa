// The default-heap allocation and release, AllocDfltHeapBufSEH_P6C and FreeDfltHeapBuf_P6C:
// the pair every block of the library's importers goes through, written out in assembly so
// that the guard costs only its own words. The routine's prologue is the guard's frame
// (SehGuardFrameHandle): the caller's ebp, ebx, esi and edi, the handler and the chain below,
// stored once each, and the heap call follows at once. A normal return drops the frame
// without reading it back; only a caught exception restores the registers from it. Both
// builds assemble the same code; the older one returns without removing its argument. The
// default heap handle is read under its C++ name, __ZN7basekit19hDefaultProcessHeapE.
#include "flavour.h"
#include "heap_guarded.h"
#include "basekit_private.h"

// The assembly below spells these as numbers; the names they stand for are checked here.
static_assert(basekit::kAllocFlags == 12, "the allocation's flags");
static_assert(HEAP_GENERATE_EXCEPTIONS == 4, "the release's flags");
static_assert(BASEKIT_E_BAD_SIZE == 0x20000081u, "the code of a size of zero or less");

#if BASEKIT_OLDER
#define BASEKIT_PAIR_RET "ret"
#else
#define BASEKIT_PAIR_RET "ret $4"
#endif

extern "C" {

// Where a caught exception resumes each routine (labels of the assembly below).
void BasekitAllocCaught(void);
void BasekitReleaseCaught(void);

// An allocation that failed: null, with dwLastError as the last-error value.
__attribute__((used, cold)) void* WINAPI BasekitAllocFailed(DWORD dwLastError) {
  return basekit::AllocationFailure(dwLastError);
}

// A release whose exception the filter accepted: the last-error value, never 0.
__attribute__((used, cold)) DWORD WINAPI BasekitReleaseFailed(DWORD dwExceptionCode) {
  return basekit::CaughtReleaseResult(dwExceptionCode);
}

// A release while no default heap is stored: fetched again first.
__attribute__((used)) DWORD WINAPI BasekitReleaseFetchingHeap(void* lpBuf) {
  HANDLE hHeap = basekit::DefaultHeap();
  if (hHeap == nullptr) return GetLastError();
  return basekit::GuardedFree(hHeap, lpBuf);
}

// The allocation catches every exception; the release only code 87.
__attribute__((used)) EXCEPTION_DISPOSITION __cdecl BasekitAllocHandler(EXCEPTION_RECORD* lpException,
                                                                      void* lpEstablisherFrame, CONTEXT*,
                                                                      void*) {
  return SehGuardFrameHandle(lpException, lpEstablisherFrame, nullptr, (const void*)&BasekitAllocCaught);
}

__attribute__((used)) EXCEPTION_DISPOSITION __cdecl BasekitReleaseHandler(EXCEPTION_RECORD* lpException,
                                                                        void* lpEstablisherFrame, CONTEXT*,
                                                                        void*) {
  return SehGuardFrameHandle(lpException, lpEstablisherFrame, BasekitReleaseFilter,
                             (const void*)&BasekitReleaseCaught);
}

}  // extern "C"

/***********************************************************************
 *              AllocDfltHeapBufSEH_P6C
 *
 * A zero-filled block of cbSize bytes of the default heap, or null with the last error set:
 * BASEKIT_E_BAD_SIZE for a size of zero or less (the heap is not called), else the code of
 * the exception the heap raised.
 */
__attribute__((naked)) void* BKAPI AllocDfltHeapBufSEH_P6C(LONG) {
  __asm__(
      "  pushl %ebp\n"
      "  movl  %esp, %ebp\n"
      "  movl  8(%ebp), %eax\n"
      "  testl %eax, %eax\n"
      "  jle   2f\n"
      "  pushl %ebx\n"
      "  pushl %esi\n"
      "  pushl %edi\n"
      "  pushl $_BasekitAllocHandler\n"
      "  pushl %fs:0\n"
      "  movl  %esp, %fs:0\n"
      "  pushl %eax\n"
      "  pushl $12\n"  // HEAP_ZERO_MEMORY | HEAP_GENERATE_EXCEPTIONS
      "  pushl __ZN7basekit19hDefaultProcessHeapE\n"
      "  call  *__imp__HeapAlloc@12\n"
      "1:\n"
      "  popl  %fs:0\n"
      "  movl  %ebp, %esp\n"
      "  popl  %ebp\n"
      "  " BASEKIT_PAIR_RET "\n"
      "2:\n"
      "  pushl $0x20000081\n"  // BASEKIT_E_BAD_SIZE
      "  call  _BasekitAllocFailed@4\n"
      "  popl  %ebp\n"
      "  " BASEKIT_PAIR_RET "\n"
      ".globl _BasekitAllocCaught\n"
      "_BasekitAllocCaught:\n"
      "  pushl %ecx\n"
      "  call  _BasekitAllocFailed@4\n"
      "  jmp   1b\n");
}

/***********************************************************************
 *              FreeDfltHeapBuf_P6C
 *
 * Releases a default-heap block. 0 on success (and for null, the last error left alone), else
 * the error code, which is also the last-error value. Only an exception with code 87 is
 * caught; every other one goes on to the caller's handlers.
 */
__attribute__((naked)) DWORD BKAPI FreeDfltHeapBuf_P6C(void*) {
  __asm__(
      "  pushl %ebp\n"
      "  movl  %esp, %ebp\n"
      "  movl  8(%ebp), %eax\n"
      "  testl %eax, %eax\n"
      "  jz    3f\n"
      "  movl  __ZN7basekit19hDefaultProcessHeapE, %ecx\n"
      "  testl %ecx, %ecx\n"
      "  jz    4f\n"
      "  pushl %ebx\n"
      "  pushl %esi\n"
      "  pushl %edi\n"
      "  pushl $_BasekitReleaseHandler\n"
      "  pushl %fs:0\n"
      "  movl  %esp, %fs:0\n"
      "  pushl %eax\n"
      "  pushl $4\n"  // HEAP_GENERATE_EXCEPTIONS
      "  pushl %ecx\n"
      "  call  *__imp__HeapFree@12\n"
      "  popl  %fs:0\n"
      "  movl  %ebp, %esp\n"
      "  popl  %ebp\n"
      "  testl %eax, %eax\n"
      "  jz    5f\n"
      "  xorl  %eax, %eax\n"
      "  " BASEKIT_PAIR_RET "\n"
      "3:\n"  // a null block: eax is 0 already
      "  popl  %ebp\n"
      "  " BASEKIT_PAIR_RET "\n"
      "4:\n"
      "  pushl %eax\n"
      "  call  _BasekitReleaseFetchingHeap@4\n"
      "  popl  %ebp\n"
      "  " BASEKIT_PAIR_RET "\n"
      "5:\n"
      "  call  *__imp__GetLastError@0\n"
      "  " BASEKIT_PAIR_RET "\n"
      ".globl _BasekitReleaseCaught\n"
      "_BasekitReleaseCaught:\n"
      "  pushl %ecx\n"
      "  call  _BasekitReleaseFailed@4\n"
      "  popl  %fs:0\n"
      "  movl  %ebp, %esp\n"
      "  popl  %ebp\n"
      "  " BASEKIT_PAIR_RET "\n");
}
