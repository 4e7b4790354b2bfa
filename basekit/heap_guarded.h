// Heap calls under the structured-exception guard: what the exported heap routines of both
// builds are made of (the default-heap pair has its own, default_heap_pair.cpp). Defined in
// the header, so that each export and its guarded call compile into one routine.
//
//  GuardedAlloc / GuardedReAlloc: HeapAlloc / HeapReAlloc with HEAP_ZERO_MEMORY |
//    HEAP_GENERATE_EXCEPTIONS. A size of zero or less is refused first (null,
//    BASEKIT_E_BAD_SIZE); an exception the heap raises comes back as null with its code as the
//    last-error value.
//  GuardedFree: HeapFree with HEAP_GENERATE_EXCEPTIONS: 0 on success, else a nonzero error code
//    that is also the last-error value. Only an exception with code 87 is caught; every other
//    one goes on to the caller's handlers.
//  GuardedHolds: HeapValidate of the one block under a guard that catches everything: TRUE when
//    it is a live block of that heap. (HeapSize cannot tell: once a heap's low-fragmentation
//    front end serves a block, and for any block large enough to be mapped on its own, HeapSize
//    with another heap's handle answers the block's size.)
#pragma once

#include <windows.h>

#include "flavour.h"
#include "release_filter.h"
#include "seh_guard.h"

namespace basekit {

constexpr DWORD kAllocFlags = HEAP_ZERO_MEMORY | HEAP_GENERATE_EXCEPTIONS;  // 0xC

// HeapReAlloc takes four arguments: it runs as a body routine of the guard.
struct ReAllocCall {
  HANDLE hHeap;
  void* lpBuf;
  SIZE_T cbSize;
};

inline ULONG_PTR __cdecl ReAllocBody(void* lpArgs) {
  ReAllocCall* lpCall = (ReAllocCall*)lpArgs;
  return (ULONG_PTR)HeapReAlloc(lpCall->hHeap, kAllocFlags, lpCall->lpBuf, lpCall->cbSize);
}

// A failed allocation or re-allocation: null, with dwLastError as the last-error value. Out of
// line, so that the allocation's own path needs no room for the call.
__attribute__((noinline, cold)) inline void* WINAPI AllocationFailure(DWORD dwLastError) {
  SetLastError(dwLastError);
  return nullptr;
}

inline void* GuardedAlloc(HANDLE hHeap, LONG cbSize) {
  if (__builtin_expect(cbSize <= 0, 0)) return AllocationFailure(BASEKIT_E_BAD_SIZE);
  ULONG_PTR uBlock = 0;
  DWORD dwLastError = 0;
  if (__builtin_expect(SehGuardCallStdcall3((const void*)&HeapAlloc, (ULONG_PTR)hHeap,
                                            kAllocFlags, (ULONG_PTR)cbSize, nullptr, &uBlock,
                                            &dwLastError),
                       0))
    return AllocationFailure(dwLastError);
  return (void*)uBlock;
}

inline void* GuardedReAlloc(HANDLE hHeap, void* lpBuf, LONG cbNewSize) {
  if (cbNewSize <= 0) {
    SetLastError(BASEKIT_E_BAD_SIZE);
    return nullptr;
  }
  ReAllocCall call = {hHeap, lpBuf, (SIZE_T)cbNewSize};
  ULONG_PTR uBlock = 0;
  DWORD dwLastError = 0;
  if (SehGuardCall(ReAllocBody, &call, nullptr, nullptr, &uBlock, &dwLastError)) {
    SetLastError(dwLastError);
    return nullptr;
  }
  // The heap refuses a null block without raising and without a last-error value; the
  // caller still needs a code for its failure.
  if (uBlock == 0 && lpBuf == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
  return (void*)uBlock;
}

// The result of a release whose exception the filter accepted. Out of line: the release's
// own path keeps no value across it.
__attribute__((noinline, cold)) inline DWORD WINAPI CaughtReleaseResult(DWORD dwExceptionCode) {
  // The raised code says nothing about the last-error value, which may still read 0 from
  // earlier work: a failed release must never read as success.
  DWORD dwLastError = GetLastError();
  if (dwLastError == ERROR_SUCCESS) {
    dwLastError = dwExceptionCode;
    SetLastError(dwLastError);
  }
  return dwLastError;
}

inline DWORD GuardedFree(HANDLE hHeap, void* lpBuf) {
  ULONG_PTR uFreed = 0;
  DWORD dwExceptionCode = 0;
  if (__builtin_expect(SehGuardCallStdcall3((const void*)&HeapFree, (ULONG_PTR)hHeap,
                                            HEAP_GENERATE_EXCEPTIONS, (ULONG_PTR)lpBuf,
                                            BasekitReleaseFilter, &uFreed,
                                            &dwExceptionCode),
                       0))
    return CaughtReleaseResult(dwExceptionCode);
  return __builtin_expect(uFreed != 0, 1) ? ERROR_SUCCESS : GetLastError();
}

inline BOOL GuardedHolds(HANDLE hHeap, const void* lpBuf) {
  BOOL fValid = FALSE;
  DWORD dwExceptionCode = 0;
  if (SehGuardHeapValidate(hHeap, lpBuf, &fValid, &dwExceptionCode)) {
    SetLastError(dwExceptionCode);
    return FALSE;
  }
  return fValid != FALSE;
}

}  // namespace basekit
