// The walk itself allocates nothing: the busy entries go into room reserved beforehand.
#include "heap_census.h"

#include <vector>

namespace heapcensus {

namespace {

// Collects a heap's busy blocks in two locked walks: the first counts entries to size a buffer,
// the second copies addresses into it, and the set is built after the unlock.
size_t CountEntries(HANDLE hHeap) {
  size_t cEntries = 0;
  PROCESS_HEAP_ENTRY entry = {};
  HeapLock(hHeap);
  while (HeapWalk(hHeap, &entry)) ++cEntries;
  HeapUnlock(hHeap);
  return cEntries;
}

}  // namespace

std::unordered_set<const void *> BusyBlocks(HANDLE hHeap) {
  std::vector<const void *> found;
  // Twice the count plus 4096 leaves room for blocks allocated between the walks: 100 counted
  // entries reserve at least 4296.
  found.reserve(CountEntries(hHeap) * 2 + 4096);
  PROCESS_HEAP_ENTRY entry = {};
  HeapLock(hHeap);
  while (HeapWalk(hHeap, &entry))
    if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) && found.size() < found.capacity())
      found.push_back(entry.lpData);
  HeapUnlock(hHeap);
  return std::unordered_set<const void *>(found.begin(), found.end());
}

bool IsBusy(HANDLE hHeap, const void *lpBlock) { return BusyBlocks(hHeap).count(lpBlock) != 0; }

}  // namespace heapcensus
