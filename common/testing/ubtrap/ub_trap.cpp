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
  // Named as module + offset, which addr2line or llvm-symbolizer resolve in that file.
  HMODULE hModule = nullptr;
  char szModule[MAX_PATH] = "?";
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         (LPCSTR)lpRecord->ExceptionAddress, &hModule))
    GetModuleFileNameA(hModule, szModule, MAX_PATH);
  std::fprintf(stderr, "undefined behaviour trapped at %p, %s+0x%lx (thread %lu)\n", lpRecord->ExceptionAddress,
               szModule, (unsigned long)((const char *)lpRecord->ExceptionAddress - (const char *)hModule),
               GetCurrentThreadId());
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), EXCEPTION_ILLEGAL_INSTRUCTION);
  return EXCEPTION_CONTINUE_SEARCH;
}

const PVOID hTrapHandler = AddVectoredExceptionHandler(1, OnTrap);

}  // namespace
