// The provider's event descriptors and the four payload writers. Callers test the enable bit
// that gates an event before they call its writer.
#pragma once

#include <windows.h>
#include <evntprov.h>

#include "reclaimer32_private.h"

namespace reclaimer {

// Diagnostic events, gated by DiagnosticEventBit.
extern const EVENT_DESCRIPTOR EventPtrRegistered;    // 10
extern const EVENT_DESCRIPTOR EventSweepStarted;     // 20
extern const EVENT_DESCRIPTOR EventSlotDecision;     // 30
// Error events, gated by ErrorEventBit; no payload.
extern const EVENT_DESCRIPTOR EventFreeStackGrowFailed;   // 108
extern const EVENT_DESCRIPTOR EventFreeStackAllocFailed;  // 109
extern const EVENT_DESCRIPTOR EventHeapFreeFailed;        // 110
extern const EVENT_DESCRIPTOR EventLocalFreeFailed;       // 111
extern const EVENT_DESCRIPTOR EventGlobalFreeFailed;      // 112
extern const EVENT_DESCRIPTOR EventClockRanBackwards;     // 113
extern const EVENT_DESCRIPTOR EventSlotTableGrowFailed;   // 114

// Decision codes of event 30.
enum SlotDecision : ULONG {
  Decision_Protected = 1,
  Decision_NotExpired = 2,
  Decision_Expired = 3,
};

inline bool EventsEnabled(ULONG ulBit) { return (EnableBits & ulBit) != 0; }

void WriteErrorEvent(const EVENT_DESCRIPTOR *lpDescriptor);
void WriteRegistrationEvent(void *lpBlock, LONG lHeapKind, HANDLE hHeap, LONG lProtected,
                            ULONGLONG ullRegistrationTime);
void WriteSweepEvent(ULONGLONG ullPreviousSweepTime, ULONGLONG ullSweepTime, LONG lTopIndex,
                     LONG lCapacity);
void WriteDecisionEvent(LONG lSlotIndex, const HeapPtrSlot &slot, ULONGLONG ullAge,
                        ULONG ulDecision, LONG lRetainedTop);

}  // namespace reclaimer
