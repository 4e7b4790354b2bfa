// The template engine behind ReformatSysDateA_P6C / ReformatSysDateW_P6C.
#pragma once

#include <windows.h>

namespace chronale {

template <typename CharT>
CharT* ReformatSysDateT(const SYSTEMTIME* lpDate, const CharT* lpszTemplate);

}  // namespace chronale
