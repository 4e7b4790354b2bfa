// The narrow and the wide form of every text routine differ only in these: the text length,
// the search and replacement of Twinery1, the calendar look-up, the date record, the constant
// empty string, a token's spelling and the user's character-type locale.
#pragma once

#include <windows.h>

#include <clocale>
#include <cstring>
#include <cwchar>

#include "chronale.h"
#include "chronale_private.h"
#include "tokens.h"
#include "twinery1.h"
#include "text_end.h"

namespace chronale {

template <typename CharT>
struct TextTraits;

template <>
struct TextTraits<char> {
  using DateInfo = DateInfoA;

  static size_t Length(const char* lpsz) { return strlen(lpsz); }
  static BOOL Find(const char* lpszText, const char* lpszToken) {
    return FindTextA(lpszText, lpszToken);
  }
  static char* Replace(const char* lpszSource, const char* lpszFind, const char* lpszReplacement) {
    return ReplaceTextA(lpszSource, lpszFind, lpszReplacement);
  }
  static int CalendarInfo(CALTYPE calType, char* lpBuffer, int cchBuffer) {
    return GetCalendarInfoA(LOCALE_USER_DEFAULT, CAL_GREGORIAN, calType, lpBuffer, cchBuffer,
                            nullptr);
  }
  static char* Empty() { return const_cast<char*>(szEmptyA); }
  static const char* Token(const TokenRow& row) { return row.lpszTokenA; }
  // Installed in the run-time library for the whole process.
  static bool InstallUserCtypeLocale() { return setlocale(LC_CTYPE, "") != nullptr; }
};

template <>
struct TextTraits<wchar_t> {
  using DateInfo = DateInfoW;

  static size_t Length(const wchar_t* lpsz) { return textunit::WideLength(lpsz); }
  static BOOL Find(const wchar_t* lpszText, const wchar_t* lpszToken) {
    return FindTextW(lpszText, lpszToken);
  }
  static wchar_t* Replace(const wchar_t* lpszSource, const wchar_t* lpszFind,
                          const wchar_t* lpszReplacement) {
    return ReplaceTextW(lpszSource, lpszFind, lpszReplacement);
  }
  static int CalendarInfo(CALTYPE calType, wchar_t* lpBuffer, int cchBuffer) {
    return GetCalendarInfoW(LOCALE_USER_DEFAULT, CAL_GREGORIAN, calType, lpBuffer, cchBuffer,
                            nullptr);
  }
  static wchar_t* Empty() { return const_cast<wchar_t*>(szEmptyW); }
  static const wchar_t* Token(const TokenRow& row) { return row.lpszTokenW; }
  static bool InstallUserCtypeLocale() { return _wsetlocale(LC_CTYPE, L"") != nullptr; }
};

}  // namespace chronale
