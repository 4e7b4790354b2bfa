/* The programs' one way to standard output. The run-time library's wide print converts to
 * the C locale's code page and silently drops the rest of a text at the first character it
 * cannot convert; here the text is formatted wide and written so that nothing is lost. */
#include "wideout.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "block_size.h"

/* Texts shorter than this are formatted on the stack. */
#define SMALL_TEXT_CHARS 512
/* Characters of the source text taken per write; with line ends doubled and a held high
 * surrogate a chunk holds at most twice as many, and in UTF-8 at most three bytes each. */
#define CHUNK_SOURCE_CHARS 4096
#define CHUNK_CHARS (2 * CHUNK_SOURCE_CHARS)
#define CHUNK_BYTES (3 * CHUNK_CHARS)

static BOOL IsHighSurrogate(wchar_t ch) { return ch >= 0xD800 && ch <= 0xDBFF; }

static BOOL WriteAllBytes(HANDLE hOutput, const char *lpBytes, DWORD cbBytes) {
  while (cbBytes > 0) {
    DWORD cbWritten = 0;
    if (!WriteFile(hOutput, lpBytes, cbBytes, &cbWritten, NULL)) return FALSE;
    if (cbWritten == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return FALSE;
    }
    lpBytes += cbWritten;
    cbBytes -= cbWritten;
  }
  return TRUE;
}

static BOOL WriteAllChars(HANDLE hConsole, const wchar_t *lpChars, DWORD cchChars) {
  while (cchChars > 0) {
    DWORD cchWritten = 0;
    if (!WriteConsoleW(hConsole, lpChars, cchChars, &cchWritten, NULL)) return FALSE;
    if (cchWritten == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return FALSE;
    }
    lpChars += cchWritten;
    cchChars -= cchWritten;
  }
  return TRUE;
}

static BOOL WriteChunk(HANDLE hOutput, BOOL bConsole, const wchar_t *lpChunk, DWORD cchChunk) {
  char bytes[CHUNK_BYTES];
  int cbBytes;
  if (cchChunk == 0) return TRUE;
  if (bConsole) return WriteAllChars(hOutput, lpChunk, cchChunk);
  cbBytes = WideCharToMultiByte(CP_UTF8, 0, lpChunk, (int)cchChunk, bytes, (int)sizeof bytes, NULL, NULL);
  if (cbBytes <= 0) return FALSE;
  return WriteAllBytes(hOutput, bytes, (DWORD)cbBytes);
}

/* WideOutWrite to a handle already known to be a console or not. */
static BOOL WriteText(HANDLE hOutput, BOOL bConsole, const wchar_t *lpszText, size_t cchText) {
  wchar_t chunk[CHUNK_CHARS];
  size_t iNext = 0;
  while (iNext < cchText) {
    DWORD cchChunk = 0;
    size_t iEnd = cchText - iNext > CHUNK_SOURCE_CHARS ? iNext + CHUNK_SOURCE_CHARS : cchText;
    /* A pair is never split between two writes: its high half waits for the next chunk. */
    if (iEnd < cchText && iEnd - iNext > 1 && IsHighSurrogate(lpszText[iEnd - 1])) --iEnd;
    for (; iNext < iEnd; ++iNext) {
      if (lpszText[iNext] == L'\n') chunk[cchChunk++] = L'\r';
      chunk[cchChunk++] = lpszText[iNext];
    }
    if (!WriteChunk(hOutput, bConsole, chunk, cchChunk)) return FALSE;
  }
  return TRUE;
}

BOOL __stdcall WideOutWrite(HANDLE hOutput, const wchar_t *lpszText, size_t cchText) {
  DWORD dwMode = 0;
  return WriteText(hOutput, GetConsoleMode(hOutput, &dwMode), lpszText, cchText);
}

/* ---- Standard output, as the programs see it ---------------------------------------------
 * A console takes each text at once. A file or a pipe takes the texts gathered in a buffer:
 * each write to a pipe is a round trip through the system, and a listing of ten thousand
 * lines would otherwise make three for every line. The buffer goes out when it is full, when
 * standard output changes, on WideOutFlush and at the process's exit. */
#define BUFFER_CHARS 16384

static struct {
  HANDLE hOutput;     /* the handle the facts below are about */
  BOOL bConsole;      /* it is a console */
  BOOL bExitFlushSet; /* WideOutFlush runs at exit */
  DWORD dwFailure;    /* the error of the first write that failed; 0 while none has */
  size_t cchBuffered;
  wchar_t text[BUFFER_CHARS];
} g_stdOut = {NULL, FALSE, FALSE, 0, 0, {0}};

/* After a failed write nothing more is written: the gathered text is dropped, and every
 * later call fails with the first failure's error. Returns FALSE. */
static BOOL Failed(void) {
  if (g_stdOut.dwFailure == 0) {
    DWORD dwError = GetLastError();
    g_stdOut.dwFailure = dwError != 0 ? dwError : ERROR_WRITE_FAULT;
  }
  g_stdOut.cchBuffered = 0;
  SetLastError(g_stdOut.dwFailure);
  return FALSE;
}

/* Others in the process (a library's report) print through the run-time library's stream:
 * what they left in its buffer goes out before what follows. */
static BOOL WriteOut(const wchar_t *lpszText, size_t cchText) {
  fflush(stdout);
  return WriteText(g_stdOut.hOutput, g_stdOut.bConsole, lpszText, cchText) || Failed();
}

BOOL __cdecl WideOutFlush(void) {
  size_t cchBuffered = g_stdOut.cchBuffered;
  if (g_stdOut.dwFailure != 0) return Failed();
  g_stdOut.cchBuffered = 0;
  return cchBuffered == 0 || WriteOut(g_stdOut.text, cchBuffered);
}

DWORD __cdecl WideOutError(void) { return g_stdOut.dwFailure; }

/* The base name of the program's file, without its extension, into wszName. */
static LPCWSTR ProgramName(wchar_t *wszName, DWORD cchName) {
  DWORD cch = GetModuleFileNameW(NULL, wszName, cchName);
  wchar_t *lpszBase = wszName, *lpszAt;
  if (cch == 0 || cch >= cchName) return L"";
  for (lpszAt = wszName; *lpszAt != L'\0'; ++lpszAt)
    if (*lpszAt == L'\\' || *lpszAt == L'/') lpszBase = lpszAt + 1;
  lpszAt = wcsrchr(lpszBase, L'.');
  if (lpszAt != NULL) *lpszAt = L'\0';
  return lpszBase;
}

static void ToStdErr(const wchar_t *lpszText) {
  WideOutWrite(GetStdHandle(STD_ERROR_HANDLE), lpszText, wcslen(lpszText));
}

void __cdecl WideOutReportError(const wchar_t *lpszProgram) {
  wchar_t wszName[MAX_PATH + 1];
  wchar_t wszError[48];
  wchar_t *lpszMessage = NULL;
  DWORD dwError = g_stdOut.dwFailure;
  DWORD cchMessage;
  if (dwError == 0) return;
  if (lpszProgram == NULL) lpszProgram = ProgramName(wszName, ARRAYSIZE(wszName));
  cchMessage = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                              NULL, dwError, 0, (LPWSTR)&lpszMessage, 0, NULL);
  /* The system's text ends with a line end and often a full stop: the line has its own. */
  while (cchMessage > 0 && (lpszMessage[cchMessage - 1] == L'\n' || lpszMessage[cchMessage - 1] == L'\r' ||
                            lpszMessage[cchMessage - 1] == L'.' || lpszMessage[cchMessage - 1] == L' '))
    lpszMessage[--cchMessage] = L'\0';
  _snwprintf(wszError, ARRAYSIZE(wszError) - 1, L"%lu", dwError);
  wszError[ARRAYSIZE(wszError) - 1] = L'\0';
  ToStdErr(lpszProgram);
  ToStdErr(L": writing to standard output failed with error ");
  ToStdErr(wszError);
  if (cchMessage > 0) {
    ToStdErr(L": ");
    ToStdErr(lpszMessage);
  }
  ToStdErr(L".\n");
  if (lpszMessage != NULL) LocalFree(lpszMessage);
}

/* The last text of a program goes out here when the program did not flush it: a failure
 * is reported like any other and becomes the exit code, since the program can no longer
 * say it. */
static void __cdecl FlushAtExit(void) {
  if (g_stdOut.dwFailure == 0 && !WideOutFlush()) {
    WideOutReportError(NULL);
    ExitProcess(g_stdOut.dwFailure);
  }
}

/* Points the state at the current standard output, sending what was gathered for an earlier
 * one there first. */
static BOOL FollowStdOut(void) {
  HANDLE hOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD dwMode = 0;
  BOOL bFlushed = TRUE;
  if (g_stdOut.dwFailure != 0) return Failed();
  if (hOutput == g_stdOut.hOutput && hOutput != NULL) return TRUE;
  bFlushed = WideOutFlush();
  g_stdOut.hOutput = hOutput;
  g_stdOut.bConsole = GetConsoleMode(hOutput, &dwMode);
  return bFlushed;
}

static BOOL Emit(const wchar_t *lpszText, size_t cchText) {
  if (!FollowStdOut()) return FALSE;
  if (g_stdOut.bConsole) return WriteOut(lpszText, cchText);
  if (cchText > BUFFER_CHARS - g_stdOut.cchBuffered && !WideOutFlush()) return FALSE;
  if (cchText >= BUFFER_CHARS) return WriteOut(lpszText, cchText);
  if (!g_stdOut.bExitFlushSet) g_stdOut.bExitFlushSet = atexit(FlushAtExit) == 0;
  memcpy(g_stdOut.text + g_stdOut.cchBuffered, lpszText, cchText * sizeof(wchar_t));
  g_stdOut.cchBuffered += cchText;
  return TRUE;
}

int __cdecl WideOutVPrintf(const wchar_t *lpszFormat, va_list args) {
  wchar_t wszSmall[SMALL_TEXT_CHARS];
  wchar_t *lpszText = wszSmall;
  va_list argsToCount;
  int cchText;
  BOOL bWritten;

  va_copy(argsToCount, args);
  cchText = _vscwprintf(lpszFormat, argsToCount);
  va_end(argsToCount);
  if (cchText < 0) return -1;
  if ((size_t)cchText >= SMALL_TEXT_CHARS) {
    SIZE_T cbText;
    if (!BlockBytes((ULONGLONG)cchText, sizeof(wchar_t), sizeof(wchar_t), &cbText)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return -1;
    }
    lpszText = (wchar_t *)malloc(cbText);
    if (lpszText == NULL) {
      /* No room for the whole text: the run-time library prints it as far as it can. */
      int cchPrinted;
      if (!WideOutFlush()) return -1;
      cchPrinted = vfwprintf(stdout, lpszFormat, args);
      if (fflush(stdout) != 0 || cchPrinted < 0) {
        Failed();
        return -1;
      }
      return cchPrinted;
    }
  }
  _vsnwprintf(lpszText, (size_t)cchText + 1, lpszFormat, args);
  lpszText[cchText] = L'\0';

  bWritten = Emit(lpszText, (size_t)cchText);
  if (lpszText != wszSmall) free(lpszText);
  return bWritten ? cchText : -1;
}

int __cdecl WideOutPrintf(const wchar_t *lpszFormat, ...) {
  va_list args;
  int cchText;
  va_start(args, lpszFormat);
  cchText = WideOutVPrintf(lpszFormat, args);
  va_end(args);
  return cchText;
}
