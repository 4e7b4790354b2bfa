// Heap calls under the structured-exception guard: what the exported heap routines of both
// builds are made of.
#pragma once

#include <windows.h>

namespace basekit {

// HeapAlloc / HeapReAlloc with HEAP_ZERO_MEMORY | HEAP_GENERATE_EXCEPTIONS. A size of zero or
// less is refused first (null, BASEKIT_E_BAD_SIZE); an exception the heap raises comes back as
// null with its code as the last-error value.
void* GuardedAlloc(HANDLE hHeap, LONG cbSize);
void* GuardedReAlloc(HANDLE hHeap, void* lpBuf, LONG cbNewSize);

// HeapFree with HEAP_GENERATE_EXCEPTIONS: 0 on success, else a nonzero error code that is also
// the last-error value. Only an exception with code 87 is caught; every other one goes on.
DWORD GuardedFree(HANDLE hHeap, void* lpBuf);

// HeapSize under a guard that catches everything: TRUE when the heap knows the block.
BOOL GuardedHolds(HANDLE hHeap, const void* lpBuf);

}  // namespace basekit
