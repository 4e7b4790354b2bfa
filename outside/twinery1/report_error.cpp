// ReportErrorW: a message and an error code, written to standard error.
#include "text_unit.h"
#include "twinery1_private.h"
#include "twinery1.h"

#include <cwchar>

namespace {

// The code as the radix asks for it: 1 decimal, 2 octal, anything else hexadecimal.
void FormatCodeLine(DWORD dwCode, DWORD dwRadix, wchar_t (&wszLine)[64]) {
  const wchar_t* lpszFormat = L"Error code = 0x%08lx\n";
  if (dwRadix == 1) lpszFormat = L"Error code = %lu\n";
  if (dwRadix == 2) lpszFormat = L"Error code = o%lo\n";
  _snwprintf(wszLine, 63, lpszFormat, dwCode);
  wszLine[63] = 0;
}

// Writes wide text to a standard handle: as characters on a console, otherwise in the ANSI
// code page (a redirected handle is a byte stream).
BOOL WriteWide(HANDLE hOutput, const wchar_t* lpszText, size_t cchText) {
  DWORD dwMode = 0;
  DWORD dwWritten = 0;
  if (GetConsoleMode(hOutput, &dwMode)) {
    return WriteConsoleW(hOutput, lpszText, (DWORD)cchText, &dwWritten, nullptr);
  }
  if (cchText == 0) return TRUE;
  int cbNarrow = WideCharToMultiByte(CP_ACP, 0, lpszText, (int)cchText, nullptr, 0, nullptr, nullptr);
  if (cbNarrow <= 0) return FALSE;
  const HANDLE hHeap = twinery::hDefaultProcessHeap;
  char* lpszNarrow = (char*)HeapAlloc(hHeap, 0, (SIZE_T)cbNarrow);
  if (lpszNarrow == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  WideCharToMultiByte(CP_ACP, 0, lpszText, (int)cchText, lpszNarrow, cbNarrow, nullptr, nullptr);
  BOOL bWritten = WriteFile(hOutput, lpszNarrow, (DWORD)cbNarrow, &dwWritten, nullptr) &&
                  dwWritten == (DWORD)cbNarrow;
  {
    LastErrorKeeper keepReason;
    HeapFree(hHeap, 0, lpszNarrow);
  }
  return bWritten;
}

}  // namespace

/***********************************************************************
 *      ReportErrorW (Twinery1.7)
 *
 * Writes lpszMessage (when not null), a line feed unless the message ends in one, and the
 * line "Error code = ..." to standard error; dwRadix selects the code's form: 1 decimal
 * ("Error code = 5"), 2 octal ("Error code = o5"), 0 and anything else hexadecimal
 * ("Error code = 0x00000005").
 *
 * Returns TRUE when the text was written. The caller's last-error value is kept on success;
 * FALSE leaves the reason the write failed (ERROR_INVALID_HANDLE without a standard error).
 */
extern "C" DWORD __stdcall ReportErrorW(LPCWSTR lpszMessage, DWORD dwCode, DWORD dwRadix) {
  DWORD dwCallersError = GetLastError();
  HANDLE hError = GetStdHandle(STD_ERROR_HANDLE);
  if (hError == nullptr || hError == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  wchar_t wszCodeLine[64];
  FormatCodeLine(dwCode, dwRadix, wszCodeLine);

  BOOL bWritten = TRUE;
  if (lpszMessage != nullptr && textunit::UnitAt(lpszMessage) != 0) {
    size_t cchMessage = wcslen(lpszMessage);
    bWritten = WriteWide(hError, lpszMessage, cchMessage);
    if (bWritten && textunit::UnitAt(lpszMessage, cchMessage - 1) != L'\n') bWritten = WriteWide(hError, L"\n", 1);
  }
  if (bWritten) bWritten = WriteWide(hError, wszCodeLine, wcslen(wszCodeLine));
  if (!bWritten) return FALSE;
  SetLastError(dwCallersError);
  return TRUE;
}
