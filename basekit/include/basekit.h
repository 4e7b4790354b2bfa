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

void *__cdecl AllocDfltHeapBufSEH_P6C(LONG cbSize);
void *__cdecl ReAllocDfltHeapBufSEH_P6C(void *lpBuf, LONG cbNewSize);
DWORD __cdecl FreeDfltHeapBuf_P6C(void *lpBuf);
BOOL __cdecl IsBufFromHeap_ZR(const void *lpBuf, HANDLE hHeap);
BOOL __cdecl LeakTest_ZR(const void *lpOwnBuf, void *lpOtherBuf);

LPSTR __cdecl GetDLLModuleNameA_ZR(HMODULE hModule);
LPWSTR __cdecl GetDLLModuleNameW_ZR(HMODULE hModule);
LPSTR __cdecl GetCWDA_P6C(int iBackslashMode);
LPWSTR __cdecl GetCWDW_P6C(int iBackslashMode);

LPSTR __cdecl CopyStringToNewBufA_P6C(LPCSTR lpszSource);
LPWSTR __cdecl CopyStringToNewBufW_P6C(LPCWSTR lpszSource);

HMODULE __cdecl DllLoadAsDataA_ZR(LPCSTR lpszFileName);
HMODULE __cdecl DllLoadAsDataW_ZR(LPCWSTR lpszFileName);

BOOL __stdcall GetOsVersionInfo(OSVERSIONINFOEXW *lpVersionInfo);

#ifdef __cplusplus
}
#endif

#endif /* the clash */

#endif /* BASEKIT_H */
