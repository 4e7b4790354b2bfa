// Failures: the error event (when error events are enabled), then a non-continuable
// structured exception. Callers leave the registry consistent and the lock free first.
#pragma once

#include <windows.h>
#include <evntprov.h>

namespace reclaimer {

void RaiseFailure(const EVENT_DESCRIPTOR *lpErrorEvent, DWORD dwCode);

// The HRESULT form of ERROR_ARITHMETIC_OVERFLOW: a registration time after the sweep time.
const DWORD kClockRanBackwardsCode = 0x80070216;

}  // namespace reclaimer
