// The narrow and wide forms of the text routines share one body; these traits are the only
// place where they differ.
#pragma once

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace twinery {

template <typename CharT>
struct TextTraits;

template <>
struct TextTraits<char> {
  static size_t Length(const char* lpsz) { return strlen(lpsz); }
  static const char* Find(const char* lpszText, const char* lpszToken) {
    return strstr(lpszText, lpszToken);
  }
};

template <>
struct TextTraits<wchar_t> {
  static size_t Length(const wchar_t* lpsz) { return wcslen(lpsz); }
  static const wchar_t* Find(const wchar_t* lpszText, const wchar_t* lpszToken) {
    return wcsstr(lpszText, lpszToken);
  }
};

}  // namespace twinery
