/* The programs' one way to standard output. The run-time library's wide print converts to
 * the C locale's code page and silently drops the rest of a text at the first character it
 * cannot convert; here the text is formatted wide and written so that nothing is lost. */
#include "wideout.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
  size_t cchBuffered;
  wchar_t text[BUFFER_CHARS];
} g_stdOut = {NULL, FALSE, FALSE, 0, {0}};

/* Others in the process (a library's report) print through the run-time library's stream:
 * what they left in its buffer goes out before what follows. */
static BOOL WriteOut(const wchar_t *lpszText, size_t cchText) {
  fflush(stdout);
  return WriteText(g_stdOut.hOutput, g_stdOut.bConsole, lpszText, cchText);
}

BOOL __cdecl WideOutFlush(void) {
  size_t cchBuffered = g_stdOut.cchBuffered;
  g_stdOut.cchBuffered = 0;
  return cchBuffered == 0 || WriteOut(g_stdOut.text, cchBuffered);
}

static void __cdecl FlushAtExit(void) { WideOutFlush(); }

/* Points the state at the current standard output, sending what was gathered for an earlier
 * one there first. */
static BOOL FollowStdOut(void) {
  HANDLE hOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD dwMode = 0;
  BOOL bFlushed = TRUE;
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
    if ((size_t)cchText >= SIZE_MAX / sizeof(wchar_t)) return -1;
    lpszText = (wchar_t *)malloc(((size_t)cchText + 1) * sizeof(wchar_t));
    if (lpszText == NULL) {
      /* No room for the whole text: the run-time library prints it as far as it can. */
      int cchPrinted;
      if (!WideOutFlush()) return -1;
      cchPrinted = vfwprintf(stdout, lpszFormat, args);
      fflush(stdout);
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
