/* Basekit.dll: the older build of the kernel-wrapper library. Its routines are caller-cleans
 * (__cdecl) and exported undecorated; only GetOsVersionInfo is callee-cleans (__stdcall),
 * exported as GetOsVersionInfo and _GetOsVersionInfo@4. Link Basekit.lib or libBasekit.dll.a
 * (CMake: Basekit::Basekit).
 * Behaviour as in basekit32.h, with the older build's differences: the working buffers of
 * the copies, the current directory and the module names come from HeapAlloc directly, and a
 * failed working buffer of the current directory or module name sets BASEKIT_E_WORK_BUFFER. */
#ifndef BASEKIT_H
#define BASEKIT_H

/* The two builds export the same routine names with different calling conventions: their
 * declarations cannot stand together. Include each header in a translation unit of its own. */
#ifdef BASEKIT32_H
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

#define BASEKIT_E_WORK_BUFFER     0x20000001u /* older build: working buffer not obtained */
#define BASEKIT_E_NULL_SOURCE     0x20000041u
#define BASEKIT_E_EMPTY_SOURCE    0x20000042u
#define BASEKIT_E_COPY_ALLOC      0x20000043u
#define BASEKIT_E_NOT_DEFAULT_HEAP 0x20000071u
#define BASEKIT_E_BAD_SIZE        0x20000081u

#define BASEKIT_WITH_BACKSLASH    1
#define BASEKIT_NO_BACKSLASH      2

_Ret_maybenull_ _Post_writable_byte_size_(cbSize) void *__cdecl AllocDfltHeapBufSEH_P6C(LONG cbSize);
_Ret_maybenull_ _Post_writable_byte_size_(cbNewSize) void *__cdecl ReAllocDfltHeapBufSEH_P6C(_Frees_ptr_opt_ void *lpBuf,
                                                                                          LONG cbNewSize);
DWORD __cdecl FreeDfltHeapBuf_P6C(_Frees_ptr_opt_ void *lpBuf);
BOOL __cdecl IsBufFromHeap_ZR(_In_opt_ const void *lpBuf, _In_opt_ HANDLE hHeap);
BOOL __cdecl LeakTest_ZR(_In_opt_ const void *lpOwnBuf, _In_opt_ void *lpOtherBuf);

_Ret_maybenull_z_ LPSTR __cdecl GetDLLModuleNameA_ZR(_In_opt_ HMODULE hModule);
_Ret_maybenull_z_ LPWSTR __cdecl GetDLLModuleNameW_ZR(_In_opt_ HMODULE hModule);
_Ret_maybenull_z_ LPSTR __cdecl GetCWDA_P6C(int iBackslashMode);
_Ret_maybenull_z_ LPWSTR __cdecl GetCWDW_P6C(int iBackslashMode);

_Ret_z_ LPSTR __cdecl CopyStringToNewBufA_P6C(_In_z_ LPCSTR lpszSource);
_Ret_z_ LPWSTR __cdecl CopyStringToNewBufW_P6C(_In_z_ LPCWSTR lpszSource);

_Ret_maybenull_ HMODULE __cdecl DllLoadAsDataA_ZR(_In_z_ LPCSTR lpszFileName);
_Ret_maybenull_ HMODULE __cdecl DllLoadAsDataW_ZR(_In_z_ LPCWSTR lpszFileName);

BOOL __stdcall GetOsVersionInfo(_Out_ OSVERSIONINFOEXW *lpVersionInfo);

#ifdef __cplusplus
}
#endif

#endif /* the clash */

#endif /* BASEKIT_H */
