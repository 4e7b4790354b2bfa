/* Reclaimer32.dll: hand over a heap block that was passed on, and it is released once it is
 * older than half a second (unprotected), or only recorded (protected). Every entry point is
 * callee-cleans (__stdcall), exported under its decorated name, and returns the block it was
 * given. A failure to grow the registry raises a non-continuable structured exception.
 * Link Reclaimer32.lib or libReclaimer32.dll.a (CMake: Reclaimer32::Reclaimer32). */
#ifndef RECLAIMER32_H
#define RECLAIMER32_H

#include <windows.h>

/* Source annotations for the analysers of Windows compilers (sal.h, which windows.h brings
 * in); empty where a toolchain has none. */
#ifndef _In_
#define _In_
#endif
#ifndef _In_opt_
#define _In_opt_
#endif
#ifndef _Ret_maybenull_
#define _Ret_maybenull_
#endif

#ifdef __cplusplus
extern "C" {
#endif

_Ret_maybenull_ void *__stdcall RC_Register_Default_Process_Heap_Ptr_Unprotected(_In_opt_ void *lpBlock);
_Ret_maybenull_ void *__stdcall RC_Register_Local_Heap_Ptr_Unprotected(_In_opt_ void *lpBlock);
_Ret_maybenull_ void *__stdcall RC_Register_Global_Heap_Ptr_Unprotected(_In_opt_ void *lpBlock);
_Ret_maybenull_ void *__stdcall RC_Register_Private_Process_Heap_Ptr_Unprotected(_In_opt_ void *lpBlock, _In_ HANDLE hHeap);
_Ret_maybenull_ void *__stdcall RC_Register_Default_Process_Heap_Ptr_Protected(_In_opt_ void *lpBlock);
_Ret_maybenull_ void *__stdcall RC_Register_Local_Heap_Ptr_Protected(_In_opt_ void *lpBlock);
_Ret_maybenull_ void *__stdcall RC_Register_Global_Heap_Ptr_Protected(_In_opt_ void *lpBlock);
_Ret_maybenull_ void *__stdcall RC_Register_Private_Process_Heap_Ptr_Protected(_In_opt_ void *lpBlock, _In_ HANDLE hHeap);

#ifdef __cplusplus
}
#endif

#endif /* RECLAIMER32_H */
