/* The UB-trapping build's own check: a trap inside a guard that catches every structured
 * exception still ends the program with the report (common/testing/ubtrap/ub_trap.cpp), so a
 * case cannot pass by a guard turning the trap into a failure result. */
#include <stdio.h>

#include "seh_guard.h"

static ULONG_PTR __cdecl Trap(void *lpArgs) {
  (void)lpArgs;
  __builtin_trap();
}

int wmain(void) {
  DWORD dwCode = 0;
  BOOL fCaught = SehGuardCall(Trap, NULL, NULL, NULL, NULL, &dwCode);
  printf("the guard returned: caught %d, code 0x%08lx\n", fCaught, (unsigned long)dwCode);
  return 0;
}
