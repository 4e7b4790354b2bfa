// Every test program waits at exit, bounded, until each thread it started has begun to run its
// own code or has ended: a process that ends while one of its threads is still starting can die
// of SIGSEGV (Wine 8 and 10) or end with another exit code (Wine 10). The thread records are
// kept by a TLS callback linked into every test program (thread_start.cpp, through testkit).
#pragma once

#include <windows.h>

namespace testkit {

// Waits up to timeoutMs until every other thread of this process has reached its start (its
// DLL_THREAD_ATTACH) or is gone; returns how many had not, 0 when none is left starting. The
// exit handler calls it with a 2 s bound.
DWORD WaitForStartingThreads(DWORD timeoutMs);

}  // namespace testkit
