// Linked into every test program of the build with undefined behaviour trapped
// (SYSTEM_UBSAN): a trap is an illegal instruction, which a guard of the code under test that
// takes every exception would otherwise turn into an ordinary failure result. The first
// handler the system calls, before any frame's, reports it and ends the process, so the case
// fails whatever the code around it does.
#include <windows.h>

#include <cstdio>

namespace {

LONG CALLBACK OnTrap(EXCEPTION_POINTERS *lpInfo) {
  const EXCEPTION_RECORD *lpRecord = lpInfo->ExceptionRecord;
  if (lpRecord->ExceptionCode != EXCEPTION_ILLEGAL_INSTRUCTION) return EXCEPTION_CONTINUE_SEARCH;
  std::fprintf(stderr, "undefined behaviour trapped at %p (thread %lu)\n", lpRecord->ExceptionAddress,
               GetCurrentThreadId());
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), EXCEPTION_ILLEGAL_INSTRUCTION);
  return EXCEPTION_CONTINUE_SEARCH;
}

const PVOID hTrapHandler = AddVectoredExceptionHandler(1, OnTrap);

}  // namespace
