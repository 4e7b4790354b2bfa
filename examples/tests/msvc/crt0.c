/* The start of an MSVC-style consumer without the compiler's run-time library (none on the
 * build machine): main's result is the exit code, after msvcrt's streams are flushed. */
#include <windows.h>
#include <stdio.h>

int main(void);

void __cdecl mainCRTStartup(void)
{
  int iResult = main();
  fflush(NULL);
  ExitProcess((UINT)iResult);
}
