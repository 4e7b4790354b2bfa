// Blocks that only a heap's own validation tells apart, for tests of code that must know which
// heap a block belongs to.
#pragma once

#include <windows.h>

#include <vector>

namespace testkit {

// 200 blocks of 40 bytes on the process heap and on a private heap that asks for the
// low-fragmentation front end, which takes over a size after a few blocks of it (on heaps that
// have one), and a block of the private heap large enough to be mapped on its own. HeapSize with
// another heap's handle gives the size of a block the front end serves, and of the large block:
// only HeapValidate tells them from the other heap's blocks. Everything is released at the end.
class FrontEndBlocks {
 public:
  FrontEndBlocks();
  ~FrontEndBlocks();
  FrontEndBlocks(const FrontEndBlocks&) = delete;
  FrontEndBlocks& operator=(const FrontEndBlocks&) = delete;

  bool ok() const;
  HANDLE hPrivate() const { return m_hPrivate; }
  void* lpPrivateFirst() const { return m_private.front(); }  // before the front end took over
  void* lpPrivateLast() const { return m_private.back(); }    // after
  void* lpPrivateLarge() const { return m_lpLarge; }
  void* lpDefaultLast() const { return m_default.back(); }
  // Leaves the last process-heap block to the caller, who releases it.
  void* TakeDefaultLast();

 private:
  HANDLE m_hPrivate = nullptr;
  std::vector<void*> m_private;
  std::vector<void*> m_default;
  void* m_lpLarge = nullptr;
};

}  // namespace testkit
