// The eight registration entry points. Each is RegisterHeapPtr with the heap kind, heap handle
// and protection of its name (its body compiled in place), and returns what that returns.
#include "reclaimer32.h"

#include "registration.h"

using namespace reclaimer;

/***********************************************************************
 *      RC_Register_Default_Process_Heap_Ptr_Unprotected  (Reclaimer32.2)
 *
 * A block of the default process heap, released once it has aged.
 */
void *__stdcall RC_Register_Default_Process_Heap_Ptr_Unprotected(void *lpBlock) {
  return RegisterInSlot(lpBlock, HeapKind_DefaultProcess, hDefaultProcessHeap, 0);
}

/***********************************************************************
 *      RC_Register_Local_Heap_Ptr_Unprotected  (Reclaimer32.6)
 *
 * A local-memory block, released with LocalFree once it has aged.
 */
void *__stdcall RC_Register_Local_Heap_Ptr_Unprotected(void *lpBlock) {
  return RegisterInSlot(lpBlock, HeapKind_Local, nullptr, 0);
}

/***********************************************************************
 *      RC_Register_Global_Heap_Ptr_Unprotected  (Reclaimer32.4)
 *
 * A global-memory block, released with GlobalFree once it has aged.
 */
void *__stdcall RC_Register_Global_Heap_Ptr_Unprotected(void *lpBlock) {
  return RegisterInSlot(lpBlock, HeapKind_Global, nullptr, 0);
}

/***********************************************************************
 *      RC_Register_Private_Process_Heap_Ptr_Unprotected  (Reclaimer32.8)
 *
 * A block of the heap hHeap, released from that heap once it has aged.
 */
void *__stdcall RC_Register_Private_Process_Heap_Ptr_Unprotected(void *lpBlock, HANDLE hHeap) {
  return RegisterInSlot(lpBlock, HeapKind_PrivateProcess, hHeap, 0);
}

/***********************************************************************
 *      RC_Register_Default_Process_Heap_Ptr_Protected  (Reclaimer32.1)
 *
 * A block of the default process heap, recorded only.
 */
void *__stdcall RC_Register_Default_Process_Heap_Ptr_Protected(void *lpBlock) {
  return RegisterInSlot(lpBlock, HeapKind_DefaultProcess, hDefaultProcessHeap, 1);
}

/***********************************************************************
 *      RC_Register_Local_Heap_Ptr_Protected  (Reclaimer32.5)
 *
 * A local-memory block, recorded only.
 */
void *__stdcall RC_Register_Local_Heap_Ptr_Protected(void *lpBlock) {
  return RegisterInSlot(lpBlock, HeapKind_Local, nullptr, 1);
}

/***********************************************************************
 *      RC_Register_Global_Heap_Ptr_Protected  (Reclaimer32.3)
 *
 * A global-memory block, recorded only.
 */
void *__stdcall RC_Register_Global_Heap_Ptr_Protected(void *lpBlock) {
  return RegisterInSlot(lpBlock, HeapKind_Global, nullptr, 1);
}

/***********************************************************************
 *      RC_Register_Private_Process_Heap_Ptr_Protected  (Reclaimer32.7)
 *
 * A block of the heap hHeap, recorded only.
 */
void *__stdcall RC_Register_Private_Process_Heap_Ptr_Protected(void *lpBlock, HANDLE hHeap) {
  return RegisterInSlot(lpBlock, HeapKind_PrivateProcess, hHeap, 1);
}
