// Recording stand-ins for the library's edge: what the library registered, wrote and
// released, a clock the test sets, and heap buffers that fail on request.
#pragma once

#include <windows.h>
#include <evntprov.h>

#include <cstdint>
#include <vector>

namespace recording {

struct WrittenEvent {
  REGHANDLE hProvider;
  EVENT_DESCRIPTOR Descriptor;
  ULONG ulCount;
  bool bNullItems;
  std::vector<std::vector<uint8_t>> Items;  // each item's bytes
  std::vector<ULONG> Reserved;              // each item's reserved word

  template <typename T>
  T Item(size_t i) const {  // item i read as a T (its size must match)
    T value{};
    if (i < Items.size() && Items[i].size() == sizeof(T)) memcpy(&value, Items[i].data(), sizeof(T));
    return value;
  }
};

struct Release {
  void *lpBlock;
  HANDLE hHeap;
};

struct Edge {
  // Provider registration.
  int iRegisterCalls = 0;
  GUID ProviderId = {};
  PENABLECALLBACK pfnCallback = nullptr;
  PVOID lpCallbackContext = nullptr;
  ULONG ulRegisterResult = ERROR_SUCCESS;
  REGHANDLE hHandleToGive = 0x5eed0001;
  int iUnregisterCalls = 0;
  REGHANDLE hUnregistered = 0;
  ULONG ulUnregisterResult = ERROR_SUCCESS;
  std::vector<WrittenEvent> Events;

  // The clock.
  ULONGLONG ullNow = 0;

  // Heap buffers: real default-heap memory; the next allocation or reallocation fails with
  // dwFailError when armed.
  bool bFailNextAlloc = false;
  bool bFailNextReAlloc = false;
  DWORD dwFailError = ERROR_NOT_ENOUGH_MEMORY;
  int iReAllocCalls = 0;

  // Releases of default-heap and private-heap blocks are recorded, not performed; a block
  // listed here fails with dwReleaseError, and lpRaiseOnRelease raises an access violation.
  std::vector<Release> Releases;
  void *lpFailRelease = (void *)-1;
  DWORD dwReleaseError = ERROR_INVALID_PARAMETER;
  void *lpRaiseOnRelease = (void *)-1;
};

extern Edge g_Edge;

// Back to a fresh recorder.
void Reset();

// The events written with the given id, in order.
std::vector<WrittenEvent> EventsWithId(USHORT usId);

}  // namespace recording
