/* Starts a thread and at once returns its own exit code, 37: the ending process meets the
   thread while it is still starting. */
#include <windows.h>

static DWORD WINAPI Idle(LPVOID lpParameter) { return (DWORD)(UINT_PTR)lpParameter; }

int main(void)
{
  HANDLE hThread = CreateThread(NULL, 0, Idle, NULL, 0, NULL);
  if (hThread == NULL) return 1;
  CloseHandle(hThread);
  return 37;
}
