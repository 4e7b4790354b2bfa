// Reclaimer32's module state: every process-wide value of the library lives here, with the
// fixed-layout records it is kept in. Defined in module_state.cpp.
#pragma once

#include <windows.h>
#include <evntprov.h>

namespace reclaimer {

// Where a registered block comes from, and so how the reaper releases it.
enum HeapKind : LONG {
  HeapKind_DefaultProcess = 0,  // the process's default heap
  HeapKind_Local = 1,           // local memory (LocalFree)
  HeapKind_Global = 2,          // global memory (GlobalFree)
  HeapKind_PrivateProcess = 3,  // a heap the caller created; its handle is recorded
};

// One registration. A cleared slot (all zero) reads as an unprotected default-heap slot with a
// null block registered at time 0: the next sweep finds it expired and hands it out again.
struct HeapPtrSlot {
  void *lpBlock;
  LONG lHeapKind;
  HANDLE hHeap;                   // the default heap for kind 0, the caller's for kind 3
  LONG lProtected;                // nonzero: recorded only, never released
  ULONGLONG ullRegistrationTime;  // unbiased interrupt time, 100 ns units
};

// Indexes of free slots below the top index, built anew by every sweep.
struct FreeSlotStack {
  LONG lCapacity;
  LONG lTop;        // position of the last pushed entry; -1 when empty
  LONG *lpIndexes;  // Basekit32 default-heap storage
};

// The registry and the reaper's parameters; its address is the reaper thread's parameter.
struct ReaperState {
  HeapPtrSlot *lpSlots;
  LONG lTopIndex;           // highest slot in use; -1 when none
  LONG lCapacity;           // slots the table has room for
  ULONGLONG ullSweepTime;   // taken at the start of the latest sweep; written by the reaper only
  CRITICAL_SECTION *lpLock;
  DWORD dwSpinCount;
  DWORD dwSweepPeriodMs;
  LONG lAgeLimit;           // 100 ns units
  FreeSlotStack *lpFreeStack;
};

// Context of the enable callback: the latest enable request and the per-bit rules.
struct ProviderEnableState {
  ULONGLONG ullMatchAnyKeyword;
  ULONGLONG ullMatchAllKeyword;
  ULONG ulEnabled;
  UCHAR ucLevel;
  USHORT usEnableBitCount;
  volatile ULONG *lpEnableBits;
  const ULONGLONG *lpBitKeywords;
  const UCHAR *lpBitLevels;
};

const LONG kInitialSlotCapacity = 32;
const DWORD kRegistrySpinCount = 4000;
const DWORD kSweepPeriodMs = 5000;
const LONG kAgeLimit = 5000000;  // half a second

// Bits of EnableBits.
const ULONG ErrorEventBit = 1;
const ULONG DiagnosticEventBit = 2;
const USHORT kEnableBitCount = 2;

// What a registration reads is defined here, not only declared, so that every routine reads
// it straight from the library's data (a declaration alone makes clang read it through a
// pointer, as data another image might own).
inline HANDLE hDefaultProcessHeap = nullptr;
inline CRITICAL_SECTION RegistryLock;
inline ReaperState Registry = {
    nullptr,                // slot table: made at process attach
    -1,                     // top index: empty
    kInitialSlotCapacity,   // capacity
    0,                      // sweep time: no sweep yet
    &RegistryLock,
    kRegistrySpinCount,
    kSweepPeriodMs,
    kAgeLimit,
    nullptr,                // free-slot stack: none until a sweep makes one
};
inline volatile ULONG EnableBits = 0;
extern HANDLE hReaperThread;

extern REGHANDLE ProviderHandle;
extern ProviderEnableState EnableState;
extern const GUID ProviderGuid;

}  // namespace reclaimer
