// Nameplate32's module state: everything the library keeps, in one place. Written at process
// attach (the format-strings library handle on the first time stamp), never released.
#pragma once

#include <windows.h>

namespace nameplate {

// 4096 characters of report and the terminating NUL.
constexpr size_t kReportBufferChars = 4097;

extern HINSTANCE hThisModule;
extern HANDLE hDefaultProcessHeap;
extern wchar_t wszReportBuffer[kReportBufferChars];
// The format-strings library, mapped as a data file by Chronale; NULL until a load succeeds.
extern HMODULE volatile hFormatStringLibrary;

// The read-only empty string handed out in place of a string that could not be found.
extern const wchar_t kEmptyString[1];

}  // namespace nameplate
