/* console_capture RESULT COMMAND...: runs COMMAND in this process's console, then writes
 * what the console's screen shows to the file RESULT as UTF-16: a first line "exit=N" with
 * the command's exit code, then each screen row up to the cursor, trailing spaces removed.
 * Started by testkit::RunInConsole in a console of its own. Exit code 0 when the command
 * ran, 2 without a console, 3 when the command could not start, 4 when it did not end, 5
 * when the screen could not be read or the result not written. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#define COMMAND_TIMEOUT_MS 120000

/* The command line after its first two arguments (the program and RESULT). */
static wchar_t *SkipArguments(wchar_t *lpszLine, int count) {
  while (count-- > 0) {
    BOOL bQuoted = FALSE;
    while (*lpszLine == L' ' || *lpszLine == L'\t') ++lpszLine;
    for (; *lpszLine != L'\0'; ++lpszLine) {
      if (*lpszLine == L'"') bQuoted = !bQuoted;
      else if (!bQuoted && (*lpszLine == L' ' || *lpszLine == L'\t')) break;
    }
  }
  while (*lpszLine == L' ' || *lpszLine == L'\t') ++lpszLine;
  return lpszLine;
}

static BOOL WriteRows(HANDLE hScreen, const wchar_t *lpszResult, DWORD dwExitCode) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  FILE *pResult;
  wchar_t *lpRow;
  SHORT y;
  if (!GetConsoleScreenBufferInfo(hScreen, &info)) return FALSE;
  pResult = _wfopen(lpszResult, L"wb");
  if (pResult == NULL) return FALSE;
  fwprintf(pResult, L"exit=%lu\n", dwExitCode);
  lpRow = (wchar_t *)calloc((size_t)info.dwSize.X + 1, sizeof(wchar_t));
  for (y = 0; lpRow != NULL && y <= info.dwCursorPosition.Y; ++y) {
    COORD at = {0, y};
    DWORD cchRead = 0;
    if (!ReadConsoleOutputCharacterW(hScreen, lpRow, (DWORD)info.dwSize.X, at, &cchRead)) break;
    while (cchRead > 0 && lpRow[cchRead - 1] == L' ') --cchRead;
    fwrite(lpRow, sizeof(wchar_t), cchRead, pResult);
    fwrite(L"\n", sizeof(wchar_t), 1, pResult);
  }
  free(lpRow);
  return fclose(pResult) == 0;
}

int wmain(int argc, wchar_t **argv) {
  HANDLE hScreen = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD dwMode = 0, dwExitCode = 0;
  STARTUPINFOW startup;
  PROCESS_INFORMATION process;
  COORD size = {200, 1000};
  wchar_t *lpszCommand;
  if (argc < 3) return 1;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  if (!GetConsoleMode(hScreen, &dwMode)) return 2;
  SetConsoleScreenBufferSize(hScreen, size); /* wider and taller where the console allows */
  lpszCommand = SkipArguments(GetCommandLineW(), 2);
  if (!CreateProcessW(NULL, lpszCommand, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) return 3;
  if (WaitForSingleObject(process.hProcess, COMMAND_TIMEOUT_MS) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 0xDEAD);
    return 4;
  }
  GetExitCodeProcess(process.hProcess, &dwExitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return WriteRows(hScreen, argv[1], dwExitCode) ? 0 : 5;
}
