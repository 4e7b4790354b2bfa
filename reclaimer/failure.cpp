// Reporting a failure.
#include "failure.h"

#include "events.h"

namespace reclaimer {

// Writes the event first, because normal execution does not resume here after a non-continuable
// exception.
void RaiseFailure(const EVENT_DESCRIPTOR *lpErrorEvent, DWORD dwCode) {
  if (EventsEnabled(ErrorEventBit)) WriteErrorEvent(lpErrorEvent);
  RaiseException(dwCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

}  // namespace reclaimer
