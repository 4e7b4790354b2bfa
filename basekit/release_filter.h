// The exception filter shared by the two release routines.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// Accepts only an exception whose code is 87 (the number of ERROR_INVALID_PARAMETER); every
// other exception goes on to the caller's own handlers. A SEH_GUARD_FILTER.
BOOL __cdecl BasekitReleaseFilter(const EXCEPTION_RECORD *lpRecord, void *lpFilterArgs);

#ifdef __cplusplus
}
#endif
