// Makes time stamps through Nameplate32 beside it, step by step as its arguments say, and
// prints one line per step:
//   <id>          "#stamp <id> <text>" or "#stamp <id> (null) <last error>" for a fixed moment
//   locale:<lcid> the thread's locale set, then "#language <language of block 1 FindResourceW picks>"
//   write:<file>  <file>'s bytes written over the format-strings library in place:
//                 "#write <0 or 1> <last error>"
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "formatstrings.h"
#include "nameplate32.h"

namespace {

std::wstring LibraryPath() {
  wchar_t wszPath[MAX_PATH];
  DWORD cch = GetModuleFileNameW(nullptr, wszPath, MAX_PATH);
  std::wstring path(wszPath, cch);
  const char szFile[] = FORMATSTRINGS_FILE_NAME;
  return path.substr(0, path.rfind(L'\\') + 1) + std::wstring(szFile, szFile + sizeof szFile - 1);
}

// The language of the block of ids 0 to 15 that the platform picks for this thread.
WORD PickedLanguage() {
  HMODULE hLibrary = LoadLibraryExW(LibraryPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HRSRC hPicked = hLibrary != nullptr ? FindResourceW(hLibrary, MAKEINTRESOURCEW(1), (LPCWSTR)RT_STRING) : nullptr;
  WORD wPicked = 0;
  for (WORD wLanguage : {(WORD)0x409, (WORD)0x407})
    if (hPicked != nullptr && hPicked == FindResourceExW(hLibrary, (LPCWSTR)RT_STRING, MAKEINTRESOURCEW(1), wLanguage))
      wPicked = wLanguage;
  if (hLibrary != nullptr) FreeLibrary(hLibrary);
  return wPicked;
}

// The library's bytes from its start replaced by those of lpszFrom, as an editor or a copy
// that does not first cut the file would do.
BOOL WriteOver(LPCWSTR lpszFrom) {
  HANDLE hFrom = CreateFileW(lpszFrom, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (hFrom == INVALID_HANDLE_VALUE) return FALSE;
  char bytes[0x10000];
  DWORD cbRead = 0;
  BOOL fRead = ReadFile(hFrom, bytes, sizeof bytes, &cbRead, nullptr);
  CloseHandle(hFrom);
  if (!fRead) return FALSE;
  HANDLE hTo = CreateFileW(LibraryPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  if (hTo == INVALID_HANDLE_VALUE) return FALSE;
  DWORD cbWritten = 0;
  BOOL fWritten = WriteFile(hTo, bytes, cbRead, &cbWritten, nullptr) && cbWritten == cbRead;
  CloseHandle(hTo);
  return fWritten;
}

void Stamp(DWORD dwId) {
  SYSTEMTIME time = {2015, 10, 3, 14, 9, 5, 3, 7};
  SetLastError(0xdeadbeef);
  LPWSTR lpszStamp = NMPL_FormatSystemTime(dwId, &time);
  DWORD dwError = GetLastError();
  if (lpszStamp == nullptr) {
    printf("#stamp %lu (null) %lu\n", dwId, dwError);
  } else {
    std::string text;
    for (const wchar_t* p = lpszStamp; *p; ++p) text += *p < 0x80 ? (char)*p : '?';
    printf("#stamp %lu %s\n", dwId, text.c_str());
  }
  fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    std::wstring step = argv[i];
    if (step.compare(0, 7, L"locale:") == 0) {
      SetThreadLocale(wcstoul(step.c_str() + 7, nullptr, 0));
      printf("#language 0x%x\n", PickedLanguage());
    } else if (step.compare(0, 6, L"write:") == 0) {
      BOOL fWritten = WriteOver(step.c_str() + 6);
      printf("#write %d %lu\n", fWritten ? 1 : 0, fWritten ? 0 : GetLastError());
    } else {
      Stamp(wcstoul(step.c_str(), nullptr, 10));
    }
    fflush(stdout);
  }
  return 0;
}
