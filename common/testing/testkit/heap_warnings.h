// Heap warnings a test provokes on purpose. Under Wine's heap checking (WINEDEBUG=warn+heap)
// a heap prints a warning for every request it cannot meet and every pointer it rejects; the
// suite's heap-checking pass (`dev heapcheck`, tools/heap-warnings.awk) fails on every heap
// warning except those of the kind a live scope of this class declares.
#pragma once

#include <windows.h>

namespace testkit {

enum class HeapWarning {
  Exhaustion,  // a request the heap cannot meet (too large, a full or fixed heap)
  BadPointer,  // a pointer that is no live block of that heap: wild, static, freed, another heap's
};

// While alive, warnings of the kind are expected, from any thread of the process and its
// children. The scope marks its start and end on standard error when the heap-checking pass
// runs (WINE_HEAP_CHECK set); it allocates nothing, so it may wrap an exhausted heap.
class ProvokedHeapWarnings {
 public:
  explicit ProvokedHeapWarnings(HeapWarning kind);
  ~ProvokedHeapWarnings();
  ProvokedHeapWarnings(const ProvokedHeapWarnings&) = delete;
  ProvokedHeapWarnings& operator=(const ProvokedHeapWarnings&) = delete;

 private:
  HeapWarning m_kind;
};

}  // namespace testkit
