/* Reclaimer32.dll: hand over a heap block that was passed on, and it is released once it is
 * older than half a second (unprotected), or only recorded (protected). Every entry point is
 * callee-cleans (__stdcall), exported under its decorated name, and returns the block it was
 * given. A failure to grow the registry raises a non-continuable structured exception.
 * Link Reclaimer32.lib or libReclaimer32.dll.a (CMake: Reclaimer32::Reclaimer32). */
#ifndef RECLAIMER32_H
#define RECLAIMER32_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

void *__stdcall RC_Register_Default_Process_Heap_Ptr_Unprotected(void *lpBlock);
void *__stdcall RC_Register_Local_Heap_Ptr_Unprotected(void *lpBlock);
void *__stdcall RC_Register_Global_Heap_Ptr_Unprotected(void *lpBlock);
void *__stdcall RC_Register_Private_Process_Heap_Ptr_Unprotected(void *lpBlock, HANDLE hHeap);
void *__stdcall RC_Register_Default_Process_Heap_Ptr_Protected(void *lpBlock);
void *__stdcall RC_Register_Local_Heap_Ptr_Protected(void *lpBlock);
void *__stdcall RC_Register_Global_Heap_Ptr_Protected(void *lpBlock);
void *__stdcall RC_Register_Private_Process_Heap_Ptr_Protected(void *lpBlock, HANDLE hHeap);

#ifdef __cplusplus
}
#endif

#endif /* RECLAIMER32_H */
