// The record of threads that have started (thread_start.h): a TLS callback enters each thread
// at its DLL_THREAD_ATTACH and takes it out at its DLL_THREAD_DETACH; the exit handler compares
// the record with the process's threads as the system lists them.
#include "testkit/thread_start.h"

#include <tlhelp32.h>

#include <cstdlib>

namespace {

// Thread ids of the threads that have started and not yet ended; 0 marks a free slot. A thread
// that finds no free slot is not entered, and the exit wait then runs to its bound.
LONG volatile g_started[1024];

void Enter(DWORD id) {
  for (auto& slot : g_started)
    if (InterlockedCompareExchange(&slot, (LONG)id, 0) == 0) return;
}

void Leave(DWORD id) {
  for (auto& slot : g_started)
    if (InterlockedCompareExchange(&slot, 0, (LONG)id) == (LONG)id) return;
}

bool Entered(DWORD id) {
  for (const auto& slot : g_started)
    if ((DWORD)slot == id) return true;
  return false;
}

// Threads of this process, other than the caller, that the system lists and the record lacks.
DWORD CountStarting() {
  HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (hSnapshot == INVALID_HANDLE_VALUE) return 0;
  const DWORD process = GetCurrentProcessId(), self = GetCurrentThreadId();
  DWORD count = 0;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(hSnapshot, &entry); more; more = Thread32Next(hSnapshot, &entry)) {
    if (entry.th32OwnerProcessID == process && entry.th32ThreadID != self && !Entered(entry.th32ThreadID))
      ++count;
  }
  CloseHandle(hSnapshot);
  return count;
}

void NTAPI OnThread(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH) Enter(GetCurrentThreadId());
  else if (reason == DLL_THREAD_DETACH) Leave(GetCurrentThreadId());
}

void WaitAtExit() { testkit::WaitForStartingThreads(2000); }

// Registered before main, so that it runs after every exit handler a test adds.
const int g_registered = std::atexit(WaitAtExit);

}  // namespace

// The loader calls every pointer between the run time's .CRT$XLA and .CRT$XLZ.
extern "C" __attribute__((section(".CRT$XLT"), used)) const PIMAGE_TLS_CALLBACK testkit_thread_start_callback = OnThread;

namespace testkit {

DWORD WaitForStartingThreads(DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  DWORD starting = CountStarting();
  while (starting != 0 && GetTickCount64() < deadline) {
    Sleep(1);
    starting = CountStarting();
  }
  return starting;
}

}  // namespace testkit
