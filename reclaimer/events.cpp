// Event descriptors and payload writers. Every payload item points at a value in the
// writer's own frame; pointers and handles go out as 32-bit values, as the process has them.
#include "events.h"

#include "edge.h"

namespace reclaimer {

namespace {
// Defines constant event descriptors and sends them on the shared ProviderHandle through
// edge::WriteEvent. An error event is its descriptor alone; the registration, sweep and decision
// writers first list their payload as address and size pairs. Nothing is copied at that stage, so
// the values must stay alive and unchanged until WriteEvent returns. Its result is dropped, so a
// writer tells its caller nothing about delivery.
const ULONGLONG kErrorKeyword = 0x8000000000000000ull;
const ULONGLONG kDiagnosticKeyword = 0x4000000000000000ull;
const UCHAR kApplicationChannel = 9;
const UCHAR kDiagnosticChannel = 16;
const UCHAR kLevelError = 2;
// Level 0 passes a session's level filter whatever level it asks for, so diagnostic events are
// selected by keyword instead.
const UCHAR kLevelLogAlways = 0;
const UCHAR kOpcodeStop = 2;
const UCHAR kOpcodeRegister = 10;
const UCHAR kOpcodeSweep = 11;
const USHORT kTaskReaping = 1;
}  // namespace

//                                          Id  Ver Channel              Level            Opcode           Task          Keyword
const EVENT_DESCRIPTOR EventPtrRegistered = {10, 1, kDiagnosticChannel, kLevelLogAlways, kOpcodeRegister, kTaskReaping, kDiagnosticKeyword};
// This and the slot decision share opcode and task, so the id is what tells them apart.
const EVENT_DESCRIPTOR EventSweepStarted = {20, 1, kDiagnosticChannel, kLevelLogAlways, kOpcodeSweep, kTaskReaping, kDiagnosticKeyword};
const EVENT_DESCRIPTOR EventSlotDecision = {30, 1, kDiagnosticChannel, kLevelLogAlways, kOpcodeSweep, kTaskReaping, kDiagnosticKeyword};
const EVENT_DESCRIPTOR EventFreeStackGrowFailed = {108, 1, kApplicationChannel, kLevelError, kOpcodeStop, 0, kErrorKeyword};
const EVENT_DESCRIPTOR EventFreeStackAllocFailed = {109, 1, kApplicationChannel, kLevelError, kOpcodeStop, 0, kErrorKeyword};
// Events 110 and 113 carry version 0, the other error events version 1. Consumers match id and
// version together, so changing either changes the definition they decode with.
const EVENT_DESCRIPTOR EventHeapFreeFailed = {110, 0, kApplicationChannel, kLevelError, kOpcodeStop, 0, kErrorKeyword};
const EVENT_DESCRIPTOR EventLocalFreeFailed = {111, 1, kApplicationChannel, kLevelError, kOpcodeStop, 0, kErrorKeyword};
const EVENT_DESCRIPTOR EventGlobalFreeFailed = {112, 1, kApplicationChannel, kLevelError, kOpcodeStop, 0, kErrorKeyword};
const EVENT_DESCRIPTOR EventClockRanBackwards = {113, 0, kApplicationChannel, kLevelError, kOpcodeStop, 0, kErrorKeyword};
const EVENT_DESCRIPTOR EventSlotTableGrowFailed = {114, 1, kApplicationChannel, kLevelError, kOpcodeStop, 0, kErrorKeyword};

void WriteErrorEvent(const EVENT_DESCRIPTOR *lpDescriptor) {
  edge::WriteEvent(ProviderHandle, lpDescriptor, 0, nullptr);
}

void WriteRegistrationEvent(void *lpBlock, LONG lHeapKind, HANDLE hHeap, LONG lProtected,
                            ULONGLONG ullRegistrationTime) {
  EVENT_DATA_DESCRIPTOR EventData[5];
  EventDataDescCreate(&EventData[0], &lpBlock, sizeof(lpBlock));
  EventDataDescCreate(&EventData[1], &lHeapKind, sizeof(lHeapKind));
  EventDataDescCreate(&EventData[2], &hHeap, sizeof(hHeap));
  EventDataDescCreate(&EventData[3], &lProtected, sizeof(lProtected));
  EventDataDescCreate(&EventData[4], &ullRegistrationTime, sizeof(ullRegistrationTime));
  edge::WriteEvent(ProviderHandle, &EventPtrRegistered, 5, EventData);
}

void WriteSweepEvent(ULONGLONG ullPreviousSweepTime, ULONGLONG ullSweepTime, LONG lTopIndex,
                     LONG lCapacity) {
  EVENT_DATA_DESCRIPTOR EventData[4];
  EventDataDescCreate(&EventData[0], &ullPreviousSweepTime, sizeof(ullPreviousSweepTime));
  EventDataDescCreate(&EventData[1], &ullSweepTime, sizeof(ullSweepTime));
  EventDataDescCreate(&EventData[2], &lTopIndex, sizeof(lTopIndex));
  EventDataDescCreate(&EventData[3], &lCapacity, sizeof(lCapacity));
  edge::WriteEvent(ProviderHandle, &EventSweepStarted, 4, EventData);
}

// Items 1 to 3 are read from the slot itself, so the event has to be written before the slot is
// cleared. The payload is 4 + 4 + 4 + 8 + 8 + 4 + 4 = 36 bytes.
void WriteDecisionEvent(LONG lSlotIndex, const HeapPtrSlot &slot, ULONGLONG ullAge,
                        ULONG ulDecision, LONG lRetainedTop) {
  EVENT_DATA_DESCRIPTOR EventData[7];
  EventDataDescCreate(&EventData[0], &lSlotIndex, sizeof(lSlotIndex));
  EventDataDescCreate(&EventData[1], &slot.lpBlock, sizeof(slot.lpBlock));
  EventDataDescCreate(&EventData[2], &slot.lHeapKind, sizeof(slot.lHeapKind));
  EventDataDescCreate(&EventData[3], &slot.ullRegistrationTime, sizeof(slot.ullRegistrationTime));
  EventDataDescCreate(&EventData[4], &ullAge, sizeof(ullAge));
  EventDataDescCreate(&EventData[5], &ulDecision, sizeof(ulDecision));
  EventDataDescCreate(&EventData[6], &lRetainedTop, sizeof(lRetainedTop));
  edge::WriteEvent(ProviderHandle, &EventSlotDecision, 7, EventData);
}

}  // namespace reclaimer
