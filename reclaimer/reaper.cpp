// The sweep: the table walked from the top index down; unprotected blocks older than the age
// limit released by their heap kind and their slots cleared; the top index lowered to the
// highest slot still in use; the freed slots below it stacked for reuse.
#include "reaper.h"

#include "edge.h"
#include "events.h"
#include "failure.h"
#include "free_slot_stack.h"
#include "seh_guard.h"

namespace reclaimer {

namespace {

// Where a sweep stands, so that a failure can leave the registry consistent: every slot from
// lSlot down is untouched, those above it are settled, and the stack lists only cleared slots.
struct SweepProgress {
  ReaperState *lpState;
  LONG lSlot;
  LONG lRetainedTop;
  BOOL bLockHeld;
};

// Lowers the top index as far as this sweep has shown it may go, and frees the lock.
void SettleInterruptedSweep(void *lpContext) {
  SweepProgress *lpProgress = (SweepProgress *)lpContext;
  if (!lpProgress->bLockHeld) return;
  lpProgress->bLockHeld = FALSE;
  LONG lTop = lpProgress->lRetainedTop > lpProgress->lSlot ? lpProgress->lRetainedTop
                                                           : lpProgress->lSlot;
  lpProgress->lpState->lTopIndex = lTop;
  LeaveCriticalSection(lpProgress->lpState->lpLock);
}

void FailSweep(SweepProgress *lpProgress, const EVENT_DESCRIPTOR *lpErrorEvent, DWORD dwCode) {
  if (EventsEnabled(ErrorEventBit)) WriteErrorEvent(lpErrorEvent);
  SettleInterruptedSweep(lpProgress);
  RaiseException(dwCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

// The first retained slot of a sweep is its retained top; the new stack gets room for every
// index below it.
void MarkRetained(SweepProgress *lpProgress, LONG lIndex) {
  if (lpProgress->lRetainedTop != -1) return;
  lpProgress->lRetainedTop = lIndex;
  DWORD dwError = CreateFreeSlotStack(lIndex + 1, &lpProgress->lpState->lpFreeStack);
  if (dwError != ERROR_SUCCESS) FailSweep(lpProgress, &EventFreeStackAllocFailed, dwError);
}

// Releases the block by its heap kind; FALSE (last error set) when the release failed.
BOOL ReleaseBlock(const HeapPtrSlot &slot, const EVENT_DESCRIPTOR **lplpFailureEvent) {
  switch (slot.lHeapKind) {
    case HeapKind_Local:
      *lplpFailureEvent = &EventLocalFreeFailed;
      return LocalFree(slot.lpBlock) == nullptr;
    case HeapKind_Global:
      *lplpFailureEvent = &EventGlobalFreeFailed;
      return GlobalFree(slot.lpBlock) == nullptr;
    default:  // the default process heap and private heaps
      *lplpFailureEvent = &EventHeapFreeFailed;
      return edge::FreeAnyHeapBuf(slot.lpBlock, slot.hHeap) == ERROR_SUCCESS;
  }
}

// The decision event describes the slot before its block goes. The slot is stacked only once
// it is cleared, so that the stack never lists a slot that still holds a block.
void ReleaseExpired(SweepProgress *lpProgress, LONG lIndex, ULONGLONG ullAge) {
  ReaperState *lpState = lpProgress->lpState;
  HeapPtrSlot *lpSlot = &lpState->lpSlots[lIndex];
  if (EventsEnabled(DiagnosticEventBit))
    WriteDecisionEvent(lIndex, *lpSlot, ullAge, Decision_Expired, lpProgress->lRetainedTop);
  const EVENT_DESCRIPTOR *lpFailureEvent = nullptr;
  if (!ReleaseBlock(*lpSlot, &lpFailureEvent)) {
    DWORD dwError = GetLastError();
    FailSweep(lpProgress, lpFailureEvent, dwError);
    return;
  }
  lpSlot->lpBlock = nullptr;
  lpSlot->lHeapKind = HeapKind_DefaultProcess;
  lpSlot->hHeap = nullptr;
  lpSlot->ullRegistrationTime = 0;
  if (lpProgress->lRetainedTop > -1) {
    DWORD dwError = PushFreeSlot(lpState->lpFreeStack, lIndex);
    if (dwError != ERROR_SUCCESS) FailSweep(lpProgress, &EventFreeStackGrowFailed, dwError);
  }
}

void VisitSlot(SweepProgress *lpProgress, LONG lIndex) {
  ReaperState *lpState = lpProgress->lpState;
  const HeapPtrSlot &slot = lpState->lpSlots[lIndex];
  if (slot.lProtected != 0) {
    MarkRetained(lpProgress, lIndex);
    if (EventsEnabled(DiagnosticEventBit))
      WriteDecisionEvent(lIndex, slot, 0, Decision_Protected, lpProgress->lRetainedTop);
    return;
  }
  if (lpState->ullSweepTime < slot.ullRegistrationTime) {
    FailSweep(lpProgress, &EventClockRanBackwards, kClockRanBackwardsCode);
    return;
  }
  ULONGLONG ullAge = lpState->ullSweepTime - slot.ullRegistrationTime;
  if (ullAge <= (ULONGLONG)(LONGLONG)lpState->lAgeLimit) {
    MarkRetained(lpProgress, lIndex);
    if (EventsEnabled(DiagnosticEventBit))
      WriteDecisionEvent(lIndex, slot, ullAge, Decision_NotExpired, lpProgress->lRetainedTop);
    return;
  }
  ReleaseExpired(lpProgress, lIndex, ullAge);
}

}  // namespace

BOOL SweepOnce(ReaperState *lpState) {
  ULONGLONG ullPreviousSweepTime = lpState->ullSweepTime;
  if (!TryEnterCriticalSection(lpState->lpLock)) return FALSE;
  SweepProgress progress = {lpState, lpState->lTopIndex, -1, TRUE};
  SEH_UNWIND_GUARD guard;
  SehUnwindGuardInstall(&guard, SettleInterruptedSweep, &progress);

  lpState->ullSweepTime = edge::UnbiasedInterruptTime();
  if (EventsEnabled(DiagnosticEventBit))
    WriteSweepEvent(ullPreviousSweepTime, lpState->ullSweepTime, lpState->lTopIndex,
                    lpState->lCapacity);
  if (FreeSlotStack *lpOldStack = lpState->lpFreeStack) {
    lpState->lpFreeStack = nullptr;
    DestroyFreeSlotStack(lpOldStack);
  }
  for (LONG lIndex = lpState->lTopIndex; lIndex >= 0; --lIndex) {
    progress.lSlot = lIndex;
    VisitSlot(&progress, lIndex);
  }
  lpState->lTopIndex = progress.lRetainedTop;

  progress.bLockHeld = FALSE;
  SehUnwindGuardRemove(&guard);
  LeaveCriticalSection(lpState->lpLock);
  return TRUE;
}

DWORD WINAPI ReaperThreadProc(LPVOID lpParameter) {
  ReaperState *lpState = (ReaperState *)lpParameter;
  for (;;) {
    Sleep(lpState->dwSweepPeriodMs);
    SweepOnce(lpState);
  }
}

}  // namespace reclaimer
