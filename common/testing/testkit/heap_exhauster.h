// Allocation failures by real means: the process's default heap filled until it can satisfy
// no request at all.
#pragma once

#include <windows.h>

#include <cstddef>

#include "testkit/heap_warnings.h"

namespace testkit {

// While alive, the default heap holds no free block of even 8 bytes: it has been filled with
// blocks of decreasing size (256 MiB down to 8 bytes), then with blocks of every size its
// front end keeps a bin for (8 to 16 KiB in steps of 8), each until a request failed. The
// blocks are listed in storage of the exhauster's own, not from that heap, and released when
// it goes. Nothing that allocates from the default heap (test assertions included) may run
// while it is alive; record results and check them afterwards. The heap's warnings about the
// requests it refuses meanwhile are provoked on purpose (ProvokedHeapWarnings).
class DefaultHeapExhausted {
 public:
  // cSpare blocks of cbSpare bytes are taken before the heap is filled and held apart, for
  // GiveBackSpares.
  explicit DefaultHeapExhausted(SIZE_T cbSpare = 0, size_t cSpare = 0);
  ~DefaultHeapExhausted() { Release(); }
  DefaultHeapExhausted(const DefaultHeapExhausted&) = delete;
  DefaultHeapExhausted& operator=(const DefaultHeapExhausted&) = delete;

  bool ok() const { return m_fOk; }
  // Gives the spare blocks' room back: requests of up to cbSpare bytes can then succeed that
  // many times, while a request of several times cbSpare still cannot. Each spare is shrunk
  // in place rather than freed, because a checking heap holds freed blocks back for a while;
  // the room split off a shrunk block is free at once.
  void GiveBackSpares();
  void Release();

 private:
  void Fill(HANDLE hHeap, SIZE_T cb);

  static const size_t kMaxBlocks = 1 << 20;
  static const SIZE_T kFrontEndLargest = 16 << 10;  // the largest block a front-end bin serves
  struct Block {
    void* p;
    SIZE_T cb;
  };
  static const size_t kMaxSpares = 16;
  static const SIZE_T kSpareSlack = 64;  // a spare's own header and a checking heap's tail
  ProvokedHeapWarnings m_warnings{HeapWarning::Exhaustion};
  Block* m_rgBlocks = nullptr;
  size_t m_cBlocks = 0;
  void* m_rgpSpares[kMaxSpares] = {};
  bool m_fOk = false;
};

}  // namespace testkit
