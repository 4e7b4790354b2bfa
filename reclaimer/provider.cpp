// The trace provider and its enable callback.
#include "provider.h"

#include <evntrace.h>

#include "edge.h"
#include "reclaimer32_private.h"

namespace reclaimer {

// Registers the trace provider and turns enable and disable requests into the bits that gate event
// writing. The callback receives EnableState as its context, stores the request there, then
// decides each bit by that bit's own level and keyword. A nonzero ProviderHandle means registered,
// so repeating either call does nothing.
ULONG RegisterTraceProvider() {
  if (ProviderHandle != 0) return ERROR_SUCCESS;
  return edge::RegisterProvider(&ProviderGuid, ProviderEnableCallback, &EnableState,
                                &ProviderHandle);
}

ULONG UnregisterTraceProvider() {
  if (ProviderHandle == 0) return ERROR_SUCCESS;
  ULONG ulResult = edge::UnregisterProvider(ProviderHandle);
  // Cleared even when unregistration fails, so a second call returns 0 and registration can be
  // tried again.
  ProviderHandle = 0;
  return ulResult;
}

namespace {

// An enable bit is set when the request's level reaches the bit's level (level 0 reaches
// every level) and the request's keywords select the bit's keyword.
bool RequestSelectsBit(const ProviderEnableState *lpState, USHORT usBit) {
  UCHAR ucBitLevel = lpState->lpBitLevels[usBit];
  ULONGLONG ullBitKeyword = lpState->lpBitKeywords[usBit];
  // The error bit's level 2 is reached by a request at level 4 but not by one at level 1.
  bool bLevel = ucBitLevel <= lpState->ucLevel || lpState->ucLevel == 0;
  // With match-any 0xC000000000000000 and match-all 0x8000000000000000 the error bit passes; the
  // diagnostic keyword overlaps match-any but lacks the match-all bit.
  bool bKeyword = ullBitKeyword == 0 ||
                  ((ullBitKeyword & lpState->ullMatchAnyKeyword) != 0 &&
                   (ullBitKeyword & lpState->ullMatchAllKeyword) == lpState->ullMatchAllKeyword);
  return bLevel && bKeyword;
}

void ApplyEnableRequest(ProviderEnableState *lpState, UCHAR ucLevel, ULONGLONG ullMatchAny,
                        ULONGLONG ullMatchAll) {
  // Stored before the loop, because RequestSelectsBit reads the request from the state.
  lpState->ucLevel = ucLevel;
  lpState->ullMatchAnyKeyword = ullMatchAny;
  lpState->ullMatchAllKeyword = ullMatchAll;
  lpState->ulEnabled = 1;
  for (USHORT usBit = 0; usBit < lpState->usEnableBitCount; ++usBit) {
    volatile ULONG *lpWord = &lpState->lpEnableBits[usBit / 32];
    ULONG ulMask = 1ul << (usBit % 32);
    // Unselected bits are cleared, so a narrower request undoes a wider earlier one.
    if (RequestSelectsBit(lpState, usBit))
      *lpWord |= ulMask;
    else
      *lpWord &= ~ulMask;
  }
}

void ApplyDisableRequest(ProviderEnableState *lpState) {
  lpState->ulEnabled = 0;
  lpState->ucLevel = 0;
  lpState->ullMatchAnyKeyword = 0;
  lpState->ullMatchAllKeyword = 0;
  // Rounds up to whole words: 2 bits give 33 / 32 = 1 word.
  for (USHORT usWord = 0; usWord < (lpState->usEnableBitCount + 31) / 32; ++usWord)
    lpState->lpEnableBits[usWord] = 0;
}

}  // namespace

void NTAPI ProviderEnableCallback(LPCGUID lpSourceId, ULONG ulControlCode, UCHAR ucLevel,
                                  ULONGLONG ullMatchAnyKeyword, ULONGLONG ullMatchAllKeyword,
                                  PEVENT_FILTER_DESCRIPTOR lpFilterData, PVOID lpContext) {
  (void)lpSourceId;
  (void)lpFilterData;
  ProviderEnableState *lpState = (ProviderEnableState *)lpContext;
  if (lpState == nullptr) return;
  switch (ulControlCode) {
    case EVENT_CONTROL_CODE_ENABLE_PROVIDER:
      ApplyEnableRequest(lpState, ucLevel, ullMatchAnyKeyword, ullMatchAllKeyword);
      break;
    case EVENT_CONTROL_CODE_DISABLE_PROVIDER:
      ApplyDisableRequest(lpState);
      break;
    default:  // capture-state and other requests change nothing
      break;
  }
}

}  // namespace reclaimer
