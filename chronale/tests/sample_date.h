// The date most cases and the benchmark render: Wednesday 14 October 2015, 09:05:03.007.
#pragma once

#include <windows.h>

namespace chronale_test {

inline SYSTEMTIME Wednesday14October2015() {
  SYSTEMTIME date = {};
  date.wYear = 2015;
  date.wMonth = 10;
  date.wDayOfWeek = 3;
  date.wDay = 14;
  date.wHour = 9;
  date.wMinute = 5;
  date.wSecond = 3;
  date.wMilliseconds = 7;
  return date;
}

}  // namespace chronale_test
