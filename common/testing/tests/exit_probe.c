/* Starts four threads and 0.3 ms later returns its own exit code, 37: the ending process
   meets the threads while they are still starting. */
#include <windows.h>

static DWORD WINAPI Idle(LPVOID lpParameter) { return (DWORD)(UINT_PTR)lpParameter; }

int main(void)
{
  LARGE_INTEGER frequency, start, now;
  int i;
  for (i = 0; i < 4; ++i) {
    HANDLE hThread = CreateThread(NULL, 0, Idle, NULL, 0, NULL);
    if (hThread == NULL) return 1;
    CloseHandle(hThread);
  }
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  do QueryPerformanceCounter(&now);
  while ((now.QuadPart - start.QuadPart) * 10000 < frequency.QuadPart * 3);
  return 37;
}
