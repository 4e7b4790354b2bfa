/* Basekit32.dll: thin wrappers around kernel services. Every routine is callee-cleans
 * (__stdcall) and exported under its decorated name (_Name@bytes); GetOsVersionInfo is also
 * exported undecorated. Link Basekit32.lib or libBasekit32.dll.a
 * (CMake: Basekit32::Basekit32) to bind these names.
 *
 * Failures: a null result, FALSE, a nonzero error code or, for the string copies and the
 * current directory, the library's constant empty string, with the reason in the thread's
 * last-error value (the library's own codes have bit 29 set, BASEKIT_E_*). */
#ifndef BASEKIT32_H
#define BASEKIT32_H

/* The two builds export the same routine names with different calling conventions: their
 * declarations cannot stand together. Include each header in a translation unit of its own. */
#ifdef BASEKIT_H
#error "basekit32.h and basekit.h cannot be included together: include each in a source file of its own"
#else

#include <windows.h>

/* Source annotations for the analysers of Windows compilers (sal.h, which windows.h brings
 * in); empty where a toolchain has none. */
#ifndef _In_
#define _In_
#endif
#ifndef _In_opt_
#define _In_opt_
#endif
#ifndef _In_z_
#define _In_z_
#endif
#ifndef _Out_
#define _Out_
#endif
#ifndef _Ret_z_
#define _Ret_z_
#endif
#ifndef _Ret_maybenull_
#define _Ret_maybenull_
#endif
#ifndef _Ret_maybenull_z_
#define _Ret_maybenull_z_
#endif
#ifndef _Frees_ptr_opt_
#define _Frees_ptr_opt_
#endif
#ifndef _Post_writable_byte_size_
#define _Post_writable_byte_size_(size)
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define BASEKIT_E_NULL_SOURCE     0x20000041u /* string copy: the source pointer is null */
#define BASEKIT_E_EMPTY_SOURCE    0x20000042u /* string copy: the source string is empty */
#define BASEKIT_E_COPY_ALLOC      0x20000043u /* string copy: the new buffer was not allocated */
#define BASEKIT_E_NOT_DEFAULT_HEAP 0x20000071u /* LeakTest_ZR: not a block of the default heap */
#define BASEKIT_E_BAD_SIZE        0x20000081u /* allocation: size zero or negative */

/* Trailing-backslash modes of the program-directory and current-directory routines. */
#define BASEKIT_WITH_BACKSLASH    1 /* and every value other than 2 */
#define BASEKIT_NO_BACKSLASH      2

/* Heap buffers: zero-filled blocks; heap exceptions come back as null + last error. */
_Ret_maybenull_ _Post_writable_byte_size_(cbSize) void *__stdcall AllocDfltHeapBufSEH_P6C(LONG cbSize);
_Ret_maybenull_ _Post_writable_byte_size_(cbSize) void *__stdcall AllocAnyHeapBufSEH_P6C(LONG cbSize, _In_ HANDLE hHeap);
_Ret_maybenull_ _Post_writable_byte_size_(cbNewSize) void *__stdcall ReAllocDfltHeapBufSEH_P6C(_Frees_ptr_opt_ void *lpBuf,
                                                                                            LONG cbNewSize);
_Ret_maybenull_ _Post_writable_byte_size_(cbNewSize) void *__stdcall ReAllocAnyHeapBufSEH_P6C(_Frees_ptr_opt_ void *lpBuf,
                                                                                           LONG cbNewSize, _In_ HANDLE hHeap);
DWORD __stdcall FreeDfltHeapBuf_P6C(_Frees_ptr_opt_ void *lpBuf);
DWORD __stdcall FreeAnyHeapBuf_P6C(_Frees_ptr_opt_ void *lpBuf, _In_ HANDLE hHeap);
BOOL __stdcall IsBufFromHeap_ZR(_In_opt_ const void *lpBuf, _In_opt_ HANDLE hHeap);
BOOL __stdcall LeakTest_ZR(_In_opt_ const void *lpOwnBuf, _In_opt_ void *lpOtherBuf);

/* Module and program paths, each in a new default-heap block (null on failure). */
_Ret_maybenull_z_ LPSTR __stdcall GetDLLModuleNameA_ZR(_In_opt_ HMODULE hModule);
_Ret_maybenull_z_ LPWSTR __stdcall GetDLLModuleNameW_ZR(_In_opt_ HMODULE hModule);
_Ret_maybenull_z_ LPSTR __stdcall GetProgramFQFNA_P6C(void);
_Ret_maybenull_z_ LPWSTR __stdcall GetProgramFQFNW_P6C(void);
_Ret_maybenull_z_ LPSTR __stdcall GetProgramUQFNA_P6C(void);
_Ret_maybenull_z_ LPWSTR __stdcall GetProgramUQFNW_P6C(void);
_Ret_maybenull_z_ LPSTR __stdcall GetProgramDirA_P6C(int iBackslashMode);
_Ret_maybenull_z_ LPWSTR __stdcall GetProgramDirW_P6C(int iBackslashMode);
/* The current directory; the constant empty string on failure (NULL when only the final trim
 * fails). */
_Ret_maybenull_z_ LPSTR __stdcall GetCWDA_P6C(int iBackslashMode);
_Ret_maybenull_z_ LPWSTR __stdcall GetCWDW_P6C(int iBackslashMode);

/* String copies in new default-heap blocks; the constant empty string on failure. */
_Ret_z_ LPSTR __stdcall CopyStringToNewBufA_P6C(_In_z_ LPCSTR lpszSource);
_Ret_z_ LPWSTR __stdcall CopyStringToNewBufW_P6C(_In_z_ LPCWSTR lpszSource);

/* A module mapped for its resources only (LOAD_LIBRARY_AS_DATAFILE); FreeLibrary releases it. */
_Ret_maybenull_ HMODULE __stdcall DllLoadAsDataA_ZR(_In_z_ LPCSTR lpszFileName);
_Ret_maybenull_ HMODULE __stdcall DllLoadAsDataW_ZR(_In_z_ LPCWSTR lpszFileName);

/* The running system's version through ntdll's RtlGetVersion. The record is an
 * RTL_OSVERSIONINFOEXW (284 bytes); it is cleared and its size member set in any case. A
 * null record is refused: FALSE with ERROR_INVALID_PARAMETER. */
BOOL __stdcall GetOsVersionInfo(_Out_ OSVERSIONINFOEXW *lpVersionInfo);

#ifdef __cplusplus
}
#endif

#endif /* the clash */

#endif /* BASEKIT32_H */
