/* A DLL whose DllMain, run while its loader holds the loader lock, uses the tdh stand-in that
 * the test has loaded already. What it does is read at attach from TDHTEST_DLLMAIN:
 *   "list"   lists the providers;
 *   "race"   waits a little, so that another thread's first call is under way, then lists;
 *   "wait"   waits (at most 15 s) until the test's other thread has listed the providers.
 * Each first sets the event named by TDHTEST_ENTERED, so that the test knows that the lock is
 * held; "wait" waits for the event named by TDHTEST_LISTED. The test reads the outcome from
 * the exported variables once the load has returned. */
#include <windows.h>
#include <tdh.h>

#include <string.h>

typedef ULONG(__stdcall *EnumerateFn)(PROVIDER_ENUMERATION_INFO *, ULONG *);

__declspec(dllexport) ULONG callerStatus = 0xFFFFFFFF;     /* of the listing it made */
__declspec(dllexport) ULONG callerProviders = 0xFFFFFFFF;  /* the providers that listing held */
__declspec(dllexport) DWORD callerWait = 0xFFFFFFFF;       /* its wait for the other's listing */

static HANDLE NamedEvent(const char *lpszVariable) {
  char szName[128];
  DWORD cch = GetEnvironmentVariableA(lpszVariable, szName, sizeof szName);
  if (cch == 0 || cch >= sizeof szName) return NULL;
  return CreateEventA(NULL, TRUE, FALSE, szName);
}

static void List(void) {
  HMODULE hTdh = GetModuleHandleW(L"tdh.dll");
  EnumerateFn pfnEnumerate = hTdh ? (EnumerateFn)(void *)GetProcAddress(hTdh, "TdhEnumerateProviders") : NULL;
  ULONG cbBuffer = 0;
  PROVIDER_ENUMERATION_INFO *pInfo;
  if (pfnEnumerate == NULL) return;
  callerStatus = pfnEnumerate(NULL, &cbBuffer);
  if (callerStatus != ERROR_INSUFFICIENT_BUFFER) return;
  pInfo = (PROVIDER_ENUMERATION_INFO *)HeapAlloc(GetProcessHeap(), 0, cbBuffer);
  if (pInfo == NULL) return;
  callerStatus = pfnEnumerate(pInfo, &cbBuffer);
  if (callerStatus == ERROR_SUCCESS) callerProviders = pInfo->NumberOfProviders;
  HeapFree(GetProcessHeap(), 0, pInfo);
}

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  char szAct[16];
  DWORD cchAct;
  HANDLE hEntered, hListed;
  (void)hInstance;
  (void)lpReserved;
  if (dwReason != DLL_PROCESS_ATTACH) return TRUE;
  cchAct = GetEnvironmentVariableA("TDHTEST_DLLMAIN", szAct, sizeof szAct);
  if (cchAct == 0 || cchAct >= sizeof szAct) return TRUE;
  hEntered = NamedEvent("TDHTEST_ENTERED");
  hListed = NamedEvent("TDHTEST_LISTED");
  if (hEntered != NULL) SetEvent(hEntered);
  if (strcmp(szAct, "list") == 0) {
    List();
  } else if (strcmp(szAct, "race") == 0) {
    Sleep(300);
    List();
  } else if (strcmp(szAct, "wait") == 0 && hListed != NULL) {
    callerWait = WaitForSingleObject(hListed, 15000);
  }
  if (hEntered != NULL) CloseHandle(hEntered);
  if (hListed != NULL) CloseHandle(hListed);
  return TRUE;
}
