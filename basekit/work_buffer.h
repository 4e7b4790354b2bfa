// The working buffers of the module-name, current-directory and string-copy routines. The
// newer build takes them through its own guarded heap routines; the older build takes them
// from the default heap directly (HEAP_ZERO_MEMORY, no guard) and reports a failed working
// buffer of the module-name and current-directory routines with its own code.
#pragma once

#include <windows.h>

namespace basekit {

// A zero-filled first buffer of cbSize bytes, or null.
void* WorkAlloc(LONG cbSize);
// The current-directory enlargement to cbSize bytes (added bytes zeroed), or null.
void* WorkGrow(void* lpBuf, LONG cbSize);
// Releases a working buffer on a failure path, keeping the last-error value the failure left.
void WorkFree(void* lpBuf);
// After WorkAlloc or WorkGrow failed: the older build's own code, nothing in the newer one.
void WorkBufferFailed();
// The module name's final trim to cbSize bytes, or null (the buffer then still stands).
void* ModuleNameTrim(void* lpBuf, LONG cbSize);

}  // namespace basekit
