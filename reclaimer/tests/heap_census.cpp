#include "heap_census.h"

namespace heapcensus {

std::unordered_set<const void *> BusyBlocks(HANDLE hHeap) {
  std::unordered_set<const void *> busy;
  PROCESS_HEAP_ENTRY entry = {};
  HeapLock(hHeap);
  while (HeapWalk(hHeap, &entry))
    if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy.insert(entry.lpData);
  HeapUnlock(hHeap);
  return busy;
}

bool IsBusy(HANDLE hHeap, const void *lpBlock) { return BusyBlocks(hHeap).count(lpBlock) != 0; }

}  // namespace heapcensus
