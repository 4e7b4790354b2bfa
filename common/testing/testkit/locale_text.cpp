/*
 * Builds the locale-dependent text that tests compare with program output. BannerStamps turns both
 * times into whole seconds, steps through them and formats each with calendar names from the
 * user's locale.
 */
#include "testkit/locale_text.h"

#include <cstdio>
#include <cstdlib>

namespace testkit {
namespace {

std::wstring CalendarName(CALTYPE calType) {
  wchar_t name[128] = {};
  GetCalendarInfoW(LOCALE_USER_DEFAULT, CAL_GREGORIAN, calType, name, 128, nullptr);
  return name;
}

// A FILETIME counts units of 100 ns, so dividing by 10,000,000 drops the milliseconds.
ULONGLONG Seconds(const SYSTEMTIME& time) {
  FILETIME fileTime{};
  SystemTimeToFileTime(&time, &fileTime);
  return (((ULONGLONG)fileTime.dwHighDateTime << 32) | fileTime.dwLowDateTime) / 10000000;
}

}  // namespace

std::wstring LangLocaleName() {
  const char* lpszLang = getenv("LANG");
  std::string lang = lpszLang != nullptr ? lpszLang : "";
  // Without a dot, find gives npos and the whole value is kept.
  lang = lang.substr(0, lang.find('.'));
  for (char& ch : lang)
    if (ch == '_') ch = '-';
  return Widen(lang);
}

std::wstring UserLocaleName() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  return name;
}

std::vector<std::wstring> BannerStamps(const SYSTEMTIME& from, const SYSTEMTIME& to) {
  std::vector<std::wstring> stamps;
  // Both ends are included: from 12:00:01.900 to 12:00:03.100 gives the stamps for :01, :02 and
  // :03. If `to` lies in an earlier second, the list is empty.
  for (ULONGLONG second = Seconds(from); second <= Seconds(to); ++second) {
    ULONGLONG units = second * 10000000;
    FILETIME fileTime{(DWORD)units, (DWORD)(units >> 32)};
    SYSTEMTIME t{};
    FileTimeToSystemTime(&fileTime, &t);
    // Day names are stored from Monday on; the record counts from Sunday.
    std::wstring day = CalendarName(CAL_SDAYNAME1 + (t.wDayOfWeek + 6) % 7);
    std::wstring month = CalendarName(CAL_SMONTHNAME1 + t.wMonth - 1);
    wchar_t numbers[64];
    swprintf(numbers, 64, L" %u, %4u %02u:%02u:%02u", t.wDay, t.wYear, t.wHour, t.wMinute, t.wSecond);
    stamps.push_back(day + L", " + month + numbers);
  }
  return stamps;
}

// Expects bare LF: a CR already there is kept, so "\r\n" would become "\r\r\n".
std::string WithCrLf(const std::string& text) {
  std::string result;
  for (char ch : text) {
    if (ch == '\n') result += '\r';
    result += ch;
  }
  return result;
}

}  // namespace testkit
