// The exception filter shared by the two release routines.
#include "release_filter.h"

extern "C" BOOL __cdecl BasekitReleaseFilter(const EXCEPTION_RECORD* lpRecord, void* lpFilterArgs) {
  (void)lpFilterArgs;
  return lpRecord->ExceptionCode == ERROR_INVALID_PARAMETER;
}
