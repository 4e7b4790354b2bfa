// Heap calls under the structured-exception guard.
#include "heap_guarded.h"

#include "flavour.h"
#include "release_filter.h"
#include "seh_guard.h"

namespace basekit {
namespace {

const DWORD kAllocFlags = HEAP_ZERO_MEMORY | HEAP_GENERATE_EXCEPTIONS;  // 0xC

struct HeapCall {
  HANDLE hHeap;
  void* lpBuf;
  SIZE_T cbSize;
};

ULONG_PTR __cdecl AllocBody(void* lpArgs) {
  HeapCall* lpCall = (HeapCall*)lpArgs;
  return (ULONG_PTR)HeapAlloc(lpCall->hHeap, kAllocFlags, lpCall->cbSize);
}

ULONG_PTR __cdecl ReAllocBody(void* lpArgs) {
  HeapCall* lpCall = (HeapCall*)lpArgs;
  return (ULONG_PTR)HeapReAlloc(lpCall->hHeap, kAllocFlags, lpCall->lpBuf, lpCall->cbSize);
}

ULONG_PTR __cdecl FreeBody(void* lpArgs) {
  HeapCall* lpCall = (HeapCall*)lpArgs;
  return (ULONG_PTR)HeapFree(lpCall->hHeap, HEAP_GENERATE_EXCEPTIONS, lpCall->lpBuf);
}

ULONG_PTR __cdecl SizeBody(void* lpArgs) {
  HeapCall* lpCall = (HeapCall*)lpArgs;
  return (ULONG_PTR)HeapSize(lpCall->hHeap, 0, lpCall->lpBuf);
}

// Runs a heap call that yields a block; a caught exception becomes null + its code. The heap
// also fails without raising (a null block handed to HeapReAlloc, a bad heap handle) and then
// may set no last-error value at all: dwSilentFailure stands in, so that a null result always
// carries a code. A success leaves the caller's last-error value as it was.
void* BlockUnderGuard(SEH_GUARD_BODY pfnBody, HeapCall* lpCall, DWORD dwSilentFailure) {
  DWORD dwCallerError = GetLastError();
  SetLastError(ERROR_SUCCESS);
  ULONG_PTR uResult = 0;
  DWORD dwLastError = 0;
  if (SehGuardCall(pfnBody, lpCall, nullptr, nullptr, &uResult, &dwLastError)) {
    SetLastError(dwLastError);
    return nullptr;
  }
  if (uResult == 0) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(dwSilentFailure);
    return nullptr;
  }
  SetLastError(dwCallerError);
  return (void*)uResult;
}

}  // namespace

void* GuardedAlloc(HANDLE hHeap, LONG cbSize) {
  if (cbSize <= 0) {
    SetLastError(BASEKIT_E_BAD_SIZE);
    return nullptr;
  }
  HeapCall call = {hHeap, nullptr, (SIZE_T)cbSize};
  return BlockUnderGuard(AllocBody, &call, ERROR_NOT_ENOUGH_MEMORY);
}

void* GuardedReAlloc(HANDLE hHeap, void* lpBuf, LONG cbNewSize) {
  if (cbNewSize <= 0) {
    SetLastError(BASEKIT_E_BAD_SIZE);
    return nullptr;
  }
  HeapCall call = {hHeap, lpBuf, (SIZE_T)cbNewSize};
  return BlockUnderGuard(ReAllocBody, &call, ERROR_INVALID_PARAMETER);
}

DWORD GuardedFree(HANDLE hHeap, void* lpBuf) {
  HeapCall call = {hHeap, lpBuf, 0};
  ULONG_PTR uFreed = 0;
  DWORD dwExceptionCode = 0;
  if (SehGuardCall(FreeBody, &call, BasekitReleaseFilter, nullptr, &uFreed, &dwExceptionCode)) {
    // The raised code says nothing about the last-error value, which may still read 0 from
    // earlier work: a failed release must never read as success.
    DWORD dwLastError = GetLastError();
    if (dwLastError == ERROR_SUCCESS) {
      dwLastError = dwExceptionCode;
      SetLastError(dwLastError);
    }
    return dwLastError;
  }
  return uFreed ? ERROR_SUCCESS : GetLastError();
}

BOOL GuardedHolds(HANDLE hHeap, const void* lpBuf) {
  HeapCall call = {hHeap, (void*)lpBuf, 0};
  ULONG_PTR cbSize = 0;
  DWORD dwExceptionCode = 0;
  if (SehGuardCall(SizeBody, &call, nullptr, nullptr, &cbSize, &dwExceptionCode)) {
    SetLastError(dwExceptionCode);
    return FALSE;
  }
  return cbSize != (ULONG_PTR)(SIZE_T)-1;
}

}  // namespace basekit
