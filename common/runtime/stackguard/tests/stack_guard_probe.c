/* A program for stack_guard_tests: what the protector does in a process of its own.
 *   stack_guard_probe guard        prints the process's guard (hex)
 *   stack_guard_probe overrun N    runs a routine that writes N bytes into its 16-byte local,
 *                                  under a structured-exception guard that catches everything
 *   stack_guard_probe terminate    ends the process the way a platform without the fast-fail
 *                                  interrupt would, under the same guard
 * After a routine that returned, or an exception the guard caught, it says so and exits 0. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "seh_guard.h"
#include "stack_guard.h"

static __attribute__((noinline)) ULONG_PTR __cdecl Overrun(void *lpArgs) {
  char rgchLocal[16];
  memset(rgchLocal, 'A', *(const size_t *)lpArgs);
  return (ULONG_PTR)(unsigned char)rgchLocal[*(const size_t *)lpArgs / 2];
}

static ULONG_PTR __cdecl TerminateWithoutFastFail(void *lpArgs) {
  (void)lpArgs;
  StackGuardTerminate(FALSE);
}

static int Guarded(SEH_GUARD_BODY pfnBody, void *lpArgs) {
  ULONG_PTR uResult = 0;
  DWORD dwCode = 0;
  if (SehGuardCall(pfnBody, lpArgs, NULL, NULL, &uResult, &dwCode))
    printf("caught 0x%08lX\n", dwCode);
  else
    printf("returned %lu\n", (unsigned long)uResult);
  return 0;
}

int wmain(int argc, wchar_t **argv) {
  if (argc >= 2 && wcscmp(argv[1], L"guard") == 0) {
    printf("%08lX\n", (unsigned long)__stack_chk_guard);
    return 0;
  }
  if (argc >= 3 && wcscmp(argv[1], L"overrun") == 0) {
    size_t cb = wcstoul(argv[2], NULL, 10);
    return Guarded(Overrun, &cb);
  }
  if (argc >= 2 && wcscmp(argv[1], L"terminate") == 0) return Guarded(TerminateWithoutFastFail, NULL);
  return 2;
}
