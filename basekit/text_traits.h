// The ANSI and wide forms of the path and string routines differ only in character size:
// each is one template instantiated with one of these.
#pragma once

#include <windows.h>
#include <shlwapi.h>

#include <cstring>
#include <cwchar>

#include "basekit_private.h"

namespace basekit {

// Static forwarders only, so the templates pick the character type at compile time. Both structs
// must offer the same names and signatures.
struct NarrowText {
  using Char = char;
  static const Char* Empty() { return kEmptyA; }
  // Excludes the terminator: a copy needs Length + 1 characters.
  static SIZE_T Length(const Char* lpsz) { return strlen(lpsz); }
  // A result equal to cchBuf means the name was cut short.
  static DWORD ModuleFileName(HMODULE hModule, Char* lpBuf, DWORD cchBuf) {
    return GetModuleFileNameA(hModule, lpBuf, cchBuf);
  }
  // The result has two meanings: for C:\ab, a buffer of 6 gives 5, the length, while a buffer of 5
  // gives 6, the size needed.
  static DWORD CurrentDirectory(DWORD cchBuf, Char* lpBuf) {
    return GetCurrentDirectoryA(cchBuf, lpBuf);
  }
  static Char* AddBackslash(Char* lpsz) { return PathAddBackslashA(lpsz); }
  static void StripPath(Char* lpsz) { PathStripPathA(lpsz); }
  static void RemoveFileSpec(Char* lpsz) { PathRemoveFileSpecA(lpsz); }
};

// Counts here are in characters of two bytes, so block sizes must be doubled.
struct WideText {
  using Char = wchar_t;
  static const Char* Empty() { return kEmptyW; }
  static SIZE_T Length(const Char* lpsz) { return wcslen(lpsz); }
  static DWORD ModuleFileName(HMODULE hModule, Char* lpBuf, DWORD cchBuf) {
    return GetModuleFileNameW(hModule, lpBuf, cchBuf);
  }
  static DWORD CurrentDirectory(DWORD cchBuf, Char* lpBuf) {
    return GetCurrentDirectoryW(cchBuf, lpBuf);
  }
  static Char* AddBackslash(Char* lpsz) { return PathAddBackslashW(lpsz); }
  static void StripPath(Char* lpsz) { PathStripPathW(lpsz); }
  static void RemoveFileSpec(Char* lpsz) { PathRemoveFileSpecW(lpsz); }
};

}  // namespace basekit
