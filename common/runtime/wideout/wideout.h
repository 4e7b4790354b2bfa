/* Wide text to standard output without loss: a console receives the UTF-16 characters
 * themselves (WriteConsoleW); a file or a pipe receives UTF-8 without a byte-order mark.
 * Either way every line feed goes out as carriage return and line feed, the run-time
 * library's text-mode line end. C and C++ callers alike. */
#pragma once

#include <windows.h>

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Formats like the run-time library's wide printf (%s takes a wide string, widths as it reads
 * them) into a buffer of the text's exact size, then writes the text with WideOutWrite to the
 * process's standard output: to a console at once; to a file or a pipe through a buffer of
 * the module's that goes out when it is full, when standard output changes, on WideOutFlush
 * and at the process's exit. Returns the number of characters formatted, or -1 when the
 * format cannot be read, when the text's size does not fit in memory's address range (last
 * error ERROR_NOT_ENOUGH_MEMORY), or when a write failed.
 *
 * The first write to standard output that fails is the last: the gathered text is dropped,
 * and from then on WideOutPrintf and WideOutFlush write nothing and fail with that write's
 * error as the last error. When the flush at the process's exit is the one that fails, it
 * reports the failure as WideOutReportError(NULL) does and ends the process with the error
 * as its exit code. */
int __cdecl WideOutPrintf(const wchar_t *lpszFormat, ...);
int __cdecl WideOutVPrintf(const wchar_t *lpszFormat, va_list args);

/* Writes what WideOutPrintf has gathered. A program calls it where a reader should see the
 * text so far, and before a routine of another library that may print a report of its own.
 * FALSE, with the platform's last error, when the write fails (the gathered text is dropped). */
BOOL __cdecl WideOutFlush(void);

/* The error of the first write to standard output that failed; 0 while none has. */
DWORD __cdecl WideOutError(void);

/* After a failed write, one line on standard error naming the program (lpszProgram; the
 * program file's base name when NULL) and the error, its number and the system's text:
 * "Name: writing to standard output failed with error 232: <the system's text for 232>.".
 * Nothing while no write has failed. */
void __cdecl WideOutReportError(const wchar_t *lpszProgram);

/* Writes cchText characters to hOutput as described above. Surrogate pairs stay whole; a
 * lone surrogate becomes U+FFFD in UTF-8. FALSE, with the platform's last error, when a write
 * fails. */
BOOL __stdcall WideOutWrite(HANDLE hOutput, const wchar_t *lpszText, size_t cchText);

#ifdef __cplusplus
}
#endif
