// The registry: the slot table, its lock, and registration.
#pragma once

#include <windows.h>

#include "reclaimer32_private.h"

namespace reclaimer {

// The first three steps of process attach: the default heap, the lock, the slot table.
// FALSE when one fails; nothing done before it is undone.
BOOL AttachRegistry();

// Records the block in a slot and returns it. A failed table growth leaves the registry as
// it was, releases the lock and raises the growth failure's code. The entry points compile
// its body (registration.h) in place; this is the same routine for every other caller.
void *__stdcall RegisterHeapPtr(void *lpBlock, LONG lHeapKind, HANDLE hHeap, LONG lProtected);

// Doubles the slot table: ERROR_SUCCESS, or the code of the failed re-allocation (the table,
// its capacity and the top index then stay as they were). Called with RegistryLock held.
DWORD GrowSlotTable();

}  // namespace reclaimer
