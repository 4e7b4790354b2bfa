// Nameplate32's module state: everything the library keeps, in one place. Written at process
// attach (the format-strings library handle on the first time stamp), never released.
#pragma once

#include <windows.h>

namespace nameplate {

// 4096 characters of report and the terminating NUL.
constexpr size_t kReportBufferChars = 4097;

// Defined here, not only declared, so that every routine reads them straight from the
// library's data (a declaration alone makes clang read them through a pointer, as data another
// image might own).
inline HINSTANCE hThisModule = nullptr;
inline HANDLE hDefaultProcessHeap = nullptr;
inline wchar_t wszReportBuffer[kReportBufferChars];
// The format-strings library, mapped as a data file by Chronale; NULL until a load succeeds.
inline HMODULE volatile hFormatStringLibrary = nullptr;
// A format-strings library whose string table proved whole when it was loaded: its blocks
// need no check on each fetch (Chronale maps it so that nobody can write it, and it is never
// released, so they cannot change). NULL for none.
inline HMODULE volatile hWholeFormatStrings = nullptr;

// The read-only empty string handed out in place of a string that could not be found.
extern const wchar_t kEmptyString[1];

// Reports string iStringId as missing: text 101 with dwError, or, when that is 0, text 102 with
// NMPL_E_STRING_NOT_FOUND. Returns the status reported and leaves it as the last error.
DWORD ReportMissingString(UINT iStringId, DWORD dwError);

// String iStringId of hModule in place, as _NMPL_GetUnicodeStringPointer@12 hands it out; null
// once a missing string has been reported (the last error holds the status reported).
// fTableWhole: hModule's string table proved whole and stays mapped, its block is not checked.
LPCWSTR StringPointerOrReport(HINSTANCE hModule, UINT iStringId, int *lpLength, bool fTableWhole = false);

}  // namespace nameplate
