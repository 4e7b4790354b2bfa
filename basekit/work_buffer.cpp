// The working buffers, one way per build.
#include "work_buffer.h"

#include "flavour.h"
#include "last_error_keeper.h"
#include "basekit_private.h"

namespace basekit {

#if BASEKIT_OLDER

void* WorkAlloc(LONG cbSize) { return HeapAlloc(hDefaultProcessHeap, HEAP_ZERO_MEMORY, (SIZE_T)cbSize); }

void* WorkGrow(void* lpBuf, LONG cbSize) {
  return HeapReAlloc(hDefaultProcessHeap, HEAP_ZERO_MEMORY, lpBuf, (SIZE_T)cbSize);
}

void WorkFree(void* lpBuf) {
  LastErrorKeeper keepReason;
  HeapFree(hDefaultProcessHeap, 0, lpBuf);
}

void WorkBufferFailed() { SetLastError(BASEKIT_E_WORK_BUFFER); }

// No zero fill and no exception: the name stays terminated where GetModuleFileName put it.
void* ModuleNameTrim(void* lpBuf, LONG cbSize) {
  return HeapReAlloc(GetProcessHeap(), 0, lpBuf, (SIZE_T)cbSize);
}

#else

void* WorkAlloc(LONG cbSize) { return AllocDfltHeapBufSEH_P6C(cbSize); }

void* WorkGrow(void* lpBuf, LONG cbSize) { return ReAllocDfltHeapBufSEH_P6C(lpBuf, cbSize); }

void WorkFree(void* lpBuf) {
  LastErrorKeeper keepReason;
  FreeDfltHeapBuf_P6C(lpBuf);
}

void WorkBufferFailed() {}

void* ModuleNameTrim(void* lpBuf, LONG cbSize) { return ReAllocDfltHeapBufSEH_P6C(lpBuf, cbSize); }

#endif

}  // namespace basekit
