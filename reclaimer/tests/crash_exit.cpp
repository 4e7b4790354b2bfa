// For the programs that run the shipped DLL: an exception that nothing handles (the reaper
// thread has no handler of its own) ends the program with a failing exit code, reported.
#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI ReportAndExit(EXCEPTION_POINTERS *lpInfo) {
  std::printf("unhandled exception 0x%08lx in thread %lu\n", lpInfo->ExceptionRecord->ExceptionCode,
              GetCurrentThreadId());
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_CONTINUE_SEARCH;
}

const bool g_bInstalled = (SetUnhandledExceptionFilter(ReportAndExit), true);

}  // namespace
