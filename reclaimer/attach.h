// Process attach and detach of the library.
#pragma once

#include <windows.h>

namespace reclaimer {

// In order: the registry (default heap, lock, slot table), the module pinned in the process,
// the reaper thread, the trace provider. FALSE at the first step that fails.
BOOL AttachProcess(HMODULE hModule);
// Unregisters the trace provider; TRUE when that succeeds.
BOOL DetachProcess();

}  // namespace reclaimer
