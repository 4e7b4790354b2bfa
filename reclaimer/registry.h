// The registry: the slot table, its lock, and registration.
#pragma once

#include <windows.h>

#include "module_state.h"

namespace reclaimer {

// The first three steps of process attach: the default heap, the lock, the slot table.
// FALSE when one fails; nothing done before it is undone.
BOOL AttachRegistry();

// Records the block in a slot and returns it. A failed table growth leaves the registry as
// it was, releases the lock and raises the growth failure's code.
void *__stdcall RegisterHeapPtr(void *lpBlock, LONG lHeapKind, HANDLE hHeap, LONG lProtected);

// The index of the slot to fill, or -1 with *lpdwError set when the table cannot grow.
// Called with RegistryLock held.
LONG AcquireSlotIndex(DWORD *lpdwError);

}  // namespace reclaimer
