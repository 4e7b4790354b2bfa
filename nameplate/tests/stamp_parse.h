// Reads back the time stamps of template 43 ("2015-10-14 09:05:03.007").
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace stamps {

// The moment a template-43 stamp shows, as 100 ns units; -1 when it does not parse.
inline long long ParseTestTime(const std::wstring &strStamp) {
  SYSTEMTIME time{};
  wchar_t wchTail = 0;
  int fields = swscanf(strStamp.c_str(), L"%4hu-%2hu-%2hu %2hu:%2hu:%2hu.%3hu%lc", &time.wYear, &time.wMonth,
                       &time.wDay, &time.wHour, &time.wMinute, &time.wSecond, &time.wMilliseconds, &wchTail);
  if (fields != 7 || strStamp.size() != 23) return -1;
  FILETIME fileTime;
  if (!SystemTimeToFileTime(&time, &fileTime)) return -1;
  return (long long)fileTime.dwHighDateTime << 32 | fileTime.dwLowDateTime;
}

inline long long ToUnits(const SYSTEMTIME &time) {
  FILETIME fileTime;
  SystemTimeToFileTime(&time, &fileTime);
  return (long long)fileTime.dwHighDateTime << 32 | fileTime.dwLowDateTime;
}

}  // namespace stamps
