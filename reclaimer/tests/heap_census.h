// What a heap holds: its busy blocks, read with HeapWalk under the heap's lock.
#pragma once

#include <windows.h>

#include <unordered_set>

namespace heapcensus {

std::unordered_set<const void *> BusyBlocks(HANDLE hHeap);
bool IsBusy(HANDLE hHeap, const void *lpBlock);

}  // namespace heapcensus
