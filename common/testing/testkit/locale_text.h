// Texts of the user locale a test runs in, for comparing the programs' output byte by byte.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace testkit {

// The locale that the LANG variable names, in the platform's form ("ja_JP.UTF-8" gives
// L"ja-JP"); empty without LANG.
std::wstring LangLocaleName();
// The user locale in effect (GetUserDefaultLocaleName).
std::wstring UserLocaleName();

// The banner time stamp, date template 8 ("^WWWW, ^MMMM ^D, ^YYYY ^hh:^mm:^ss"), with the user
// locale's day and month names, for every whole second from `from` to `to` (local times).
std::vector<std::wstring> BannerStamps(const SYSTEMTIME& from, const SYSTEMTIME& to);

// text with every LF written as CR LF, the programs' line end.
std::string WithCrLf(const std::string& text);

}  // namespace testkit
