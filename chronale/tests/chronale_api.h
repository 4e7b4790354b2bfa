// Chronale's exports fetched by name from the built file, and the date most cases use.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "chronale.h"
#include "sample_date.h"
#include "testkit/testkit.h"

namespace chronale_test {

struct Api {
  HMODULE hModule = nullptr;
  decltype(&SpellWeekDayA_ZR) pSpellWeekDayA = nullptr;
  decltype(&SpellWeekDayW_ZR) pSpellWeekDayW = nullptr;
  decltype(&IsLeapYear_ZR) pIsLeapYear = nullptr;
  decltype(&IsValidGregorianYear_ZR) pIsValidGregorianYear = nullptr;
  decltype(&ReformatSysDateA_P6C) pReformatA = nullptr;
  decltype(&ReformatSysDateW_P6C) pReformatW = nullptr;
  decltype(&GetDateInfoA_P6C) pGetDateInfoA = nullptr;
  decltype(&GetDateInfoW_P6C) pGetDateInfoW = nullptr;
  decltype(&LoadFormatStringLibrary_P6C) pLoadFormatStringLibrary = nullptr;
  decltype(&ChronaleErrorReported_P6C) pErrorReported = nullptr;
  decltype(&FormatTimeNowAP6C) pFormatTimeNowA = nullptr;
  decltype(&FormatTimeNowWP6C) pFormatTimeNowW = nullptr;
  decltype(&FormatTimeNowP6C_VB) pFormatTimeNowVB = nullptr;
};

template <typename Fn>
void Fetch(HMODULE hModule, const char* lpszName, Fn& fn) {
  fn = (Fn)(void*)GetProcAddress(hModule, lpszName);
  if (fn == nullptr) ADD_FAILURE() << "Chronale.dll exports no " << lpszName;
}

// The library loaded from the build folder, every export fetched by its name. The first call
// loads it and keeps the caller's last-error value: a case may preset one before it.
inline const Api& Chronale() {
  static const Api api = [] {
    DWORD dwCallersError = GetLastError();
    Api a;
    a.hModule = LoadLibraryW(testkit::BinFile(L"Chronale.dll").c_str());
    if (a.hModule == nullptr) {
      ADD_FAILURE() << "Chronale.dll not loaded, error " << GetLastError();
      return a;
    }
    Fetch(a.hModule, "SpellWeekDayA_ZR", a.pSpellWeekDayA);
    Fetch(a.hModule, "SpellWeekDayW_ZR", a.pSpellWeekDayW);
    Fetch(a.hModule, "IsLeapYear_ZR", a.pIsLeapYear);
    Fetch(a.hModule, "IsValidGregorianYear_ZR", a.pIsValidGregorianYear);
    Fetch(a.hModule, "ReformatSysDateA_P6C", a.pReformatA);
    Fetch(a.hModule, "ReformatSysDateW_P6C", a.pReformatW);
    Fetch(a.hModule, "GetDateInfoA_P6C", a.pGetDateInfoA);
    Fetch(a.hModule, "GetDateInfoW_P6C", a.pGetDateInfoW);
    Fetch(a.hModule, "LoadFormatStringLibrary_P6C", a.pLoadFormatStringLibrary);
    Fetch(a.hModule, "ChronaleErrorReported_P6C", a.pErrorReported);
    Fetch(a.hModule, "FormatTimeNowAP6C", a.pFormatTimeNowA);
    Fetch(a.hModule, "FormatTimeNowWP6C", a.pFormatTimeNowW);
    Fetch(a.hModule, "FormatTimeNowP6C_VB", a.pFormatTimeNowVB);
    SetLastError(dwCallersError);
    return a;
  }();
  return api;
}

// Text of an ASCII literal in the wide form.
inline std::wstring AsciiWide(const char* lpsz) {
  std::wstring text;
  for (; *lpsz; ++lpsz) text += (wchar_t)(unsigned char)*lpsz;
  return text;
}

// The size the process heap reports for a block; (SIZE_T)-1 for memory that is not one.
inline SIZE_T HeapBytes(const void* lpBlock) { return HeapSize(GetProcessHeap(), 0, lpBlock); }

inline void Free(void* lpBlock) {
  if (lpBlock != nullptr) {
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, lpBlock));
  }
}

}  // namespace chronale_test
