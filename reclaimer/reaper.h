// The reaper: every sweep period it tries the registry lock and, when it gets it, sweeps.
#pragma once

#include <windows.h>

#include "reclaimer32_private.h"

namespace reclaimer {

DWORD WINAPI ReaperThreadProc(LPVOID lpParameter);

// One sweep attempt: FALSE when the lock was busy and the sweep skipped, TRUE after a sweep.
// A failure leaves the registry consistent and the lock free before its exception is raised;
// so does an exception of another origin that a handler outside unwinds past the sweep.
BOOL SweepOnce(ReaperState *lpState);

}  // namespace reclaimer
