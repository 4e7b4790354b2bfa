/* A DLL that lists the providers from its DllMain, while the loader lock is held: a listing
 * that waited for a thread to start would never return. The test loads it and reads what the
 * listing gave. */
#include <windows.h>
#include <tdh.h>

__declspec(dllexport) ULONG probeStatus = 0xFFFFFFFF;
__declspec(dllexport) ULONG probeProviders = 0xFFFFFFFF;

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  ULONG cbBuffer = 0;
  PROVIDER_ENUMERATION_INFO *pInfo;
  (void)hInstance;
  (void)lpReserved;
  if (dwReason != DLL_PROCESS_ATTACH) return TRUE;
  probeStatus = TdhEnumerateProviders(NULL, &cbBuffer);
  if (probeStatus != ERROR_INSUFFICIENT_BUFFER) return TRUE;
  pInfo = (PROVIDER_ENUMERATION_INFO *)HeapAlloc(GetProcessHeap(), 0, cbBuffer);
  if (pInfo == NULL) return TRUE;
  probeStatus = TdhEnumerateProviders(pInfo, &cbBuffer);
  if (probeStatus == ERROR_SUCCESS) probeProviders = pInfo->NumberOfProviders;
  HeapFree(GetProcessHeap(), 0, pInfo);
  return TRUE;
}
