/* A program of Basekit32 alone (basekit32.h) that links both Basekit import libraries: every
 * name but GetOsVersionInfo's symbol is Basekit32's only; that one is in both, and the linker
 * binds it from the first library on its command line. */
#include "basekit32.h"

int main(void)
{
  OSVERSIONINFOEXW info;
  void *lpBlock = AllocDfltHeapBufSEH_P6C(16);
  int failures = lpBlock == NULL;
  ZeroMemory(&info, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  failures += !GetOsVersionInfo(&info);
  failures += FreeDfltHeapBuf_P6C(lpBlock) != 0;
  return failures;
}
