// Which of the two builds this is. The core is compiled twice: once as Basekit32 (callee-cleans
// exports, the full set) and once with BASEKIT_OLDER_BUILD as Basekit (caller-cleans exports,
// no "Any" heap routines, no program-name routines, working buffers straight from the heap).
// BKAPI is the convention of every export but GetOsVersionInfo, which is WINAPI in both.
#pragma once

#ifdef BASEKIT_OLDER_BUILD
#include "basekit.h"
#define BKAPI __cdecl
#define BASEKIT_OLDER 1
#else
#include "basekit32.h"
#define BKAPI __stdcall
#define BASEKIT_OLDER 0
#endif
