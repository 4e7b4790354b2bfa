#include "testkit/front_end_blocks.h"

namespace testkit {

FrontEndBlocks::FrontEndBlocks() {
  m_hPrivate = HeapCreate(0, 0, 0);
  if (m_hPrivate == nullptr) return;
  ULONG ulFrontEnd = 2;  // HeapCompatibilityInformation: the low-fragmentation heap
  HeapSetInformation(m_hPrivate, HeapCompatibilityInformation, &ulFrontEnd, sizeof ulFrontEnd);
  for (int i = 0; i < 200; ++i) {
    m_private.push_back(HeapAlloc(m_hPrivate, 0, 40));
    m_default.push_back(HeapAlloc(GetProcessHeap(), 0, 40));
  }
  m_lpLarge = HeapAlloc(m_hPrivate, 0, 4 << 20);
}

FrontEndBlocks::~FrontEndBlocks() {
  for (void* lpBlock : m_default) HeapFree(GetProcessHeap(), 0, lpBlock);
  if (m_hPrivate != nullptr) HeapDestroy(m_hPrivate);
}

bool FrontEndBlocks::ok() const {
  if (m_hPrivate == nullptr || m_lpLarge == nullptr) return false;
  for (void* lpBlock : m_private)
    if (lpBlock == nullptr) return false;
  for (void* lpBlock : m_default)
    if (lpBlock == nullptr) return false;
  return true;
}

void* FrontEndBlocks::TakeDefaultLast() {
  void* lpBlock = m_default.back();
  m_default.pop_back();
  return lpBlock;
}

}  // namespace testkit
