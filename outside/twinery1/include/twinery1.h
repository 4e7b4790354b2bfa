/* Twinery1.dll: the string and message library that Chronale and Nameplate32 stand on.
 * It is not part of the system proper; this is our own build of it. Importers bind by
 * ordinal only (Twinery1.lib or libTwinery1.dll.a; CMake: Twinery1::Twinery1). */
#ifndef TWINERY1_H
#define TWINERY1_H

/* The declarations' types without windows.h, which would bring in commdlg.h (see below).
 * windows.h names the target's architecture from the compiler's macro before anything else; a
 * header that starts at windef.h does the same. wtypes.h (BSTR) includes windows.h unless told
 * not to; the GDI types it also declares come from wingdi.h first, so that a windows.h included
 * later finds them whole. */
#if defined(_M_IX86) && !defined(_X86_) && !defined(_AMD64_) && !defined(_ARM_) && !defined(_ARM64_)
#define _X86_
#endif
#include <windef.h>
#include <winbase.h>
#include <wingdi.h>
#ifndef COM_NO_WINDOWS_H
#define COM_NO_WINDOWS_H
#define TWINERY1_H_UNDEF_COM
#endif
#ifndef RPC_NO_WINDOWS_H
#define RPC_NO_WINDOWS_H
#define TWINERY1_H_UNDEF_RPC
#endif
#include <wtypes.h>
#ifdef TWINERY1_H_UNDEF_COM
#undef COM_NO_WINDOWS_H
#undef TWINERY1_H_UNDEF_COM
#endif
#ifdef TWINERY1_H_UNDEF_RPC
#undef RPC_NO_WINDOWS_H
#undef TWINERY1_H_UNDEF_RPC
#endif

/* Source annotations for the analysers of Windows compilers (sal.h, which windef.h
 * brings in); empty where a toolchain has none. */
#ifndef _In_z_
#define _In_z_
#endif
#ifndef _In_opt_z_
#define _In_opt_z_
#endif
#ifndef _Ret_maybenull_
#define _Ret_maybenull_
#endif
#ifndef _Ret_maybenull_z_
#define _Ret_maybenull_z_
#endif

/* FindText and ReplaceText are also the common dialogs' names (commdlg.h, which windows.h
 * brings in unless WIN32_LEAN_AND_MEAN is defined): the two sets cannot stand together. */
#ifdef _INC_COMMDLG
#error "twinery1.h clashes with commdlg.h (FindText, ReplaceText): define WIN32_LEAN_AND_MEAN before including windows.h, or include twinery1.h in a source file without commdlg.h"
#else

/* Importers call through the import table directly; Twinery1's own sources define TWINERY1_API
 * as nothing (its exports are named in twinery1.def). */
#ifndef TWINERY1_API
#define TWINERY1_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ordinal 7, callee-cleans: writes the message and the code to standard error and returns.
 * dwRadix selects how the code shows: 1 decimal, 2 octal, 0 and anything else hexadecimal. */
TWINERY1_API DWORD __stdcall ReportErrorW(_In_opt_z_ LPCWSTR lpszMessage, DWORD dwCode, DWORD dwRadix);

/* ordinal 25, 28, caller-cleans: nonzero when lpszToken occurs in lpszText (exact, case-sensitive). */
TWINERY1_API BOOL __cdecl FindTextA(_In_z_ LPCSTR lpszText, _In_z_ LPCSTR lpszToken);
TWINERY1_API BOOL __cdecl FindTextW(_In_z_ LPCWSTR lpszText, _In_z_ LPCWSTR lpszToken);

/* ordinal 32, 33, caller-cleans: a new block of the default process heap holding lpszSource with
 * every occurrence of lpszFind replaced by lpszReplacement (one pass, left to right, exactly
 * sized); the source is left alone; null on failure. */
TWINERY1_API _Ret_maybenull_z_ LPSTR __cdecl ReplaceTextA(_In_z_ LPCSTR lpszSource, _In_z_ LPCSTR lpszFind,
                                                         _In_z_ LPCSTR lpszReplacement);
TWINERY1_API _Ret_maybenull_z_ LPWSTR __cdecl ReplaceTextW(_In_z_ LPCWSTR lpszSource, _In_z_ LPCWSTR lpszFind,
                                                          _In_z_ LPCWSTR lpszReplacement);

/* ordinal 75, caller-cleans: a new BSTR holding lpszText converted with the ANSI code page.
 * dwFlags 0 hands the text over: a non-empty text is a block of the default process heap and is
 * released here, exactly once. TWINERY_KEEP_TEXT leaves it to the caller. An empty text (such as
 * a library's constant empty string) is never released. Null text gives an empty BSTR. */
#define TWINERY_KEEP_TEXT 1u
TWINERY1_API _Ret_maybenull_ BSTR __cdecl TextToBstrA(_In_opt_z_ LPSTR lpszText, DWORD dwFlags);

#ifdef __cplusplus
}
#endif

#endif /* the clash */

#endif /* TWINERY1_H */
