/* The platform's tdh.dll as the test build of the stand-in sees it through TDHSTANDIN_PLATFORM:
 * every call answers a status of its own, which no listing gives, and counts itself. */
#include <windows.h>

__declspec(dllexport) LONG doubleCalls = 0;

__declspec(dllexport) ULONG __stdcall TdhEnumerateProviders(void *pBuffer, ULONG *pBufferSize) {
  (void)pBuffer;
  (void)pBufferSize;
  InterlockedIncrement(&doubleCalls);
  return 0x2345;
}
