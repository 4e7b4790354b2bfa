#include "testkit/heap_exhauster.h"

#include "testkit/thread_start.h"

namespace testkit {

namespace {

// A thread that starts while the heap is exhausted fails inside its DLL_THREAD_ATTACH, with
// the loader lock held, and every later load or module lookup of the process waits for it
// (a DLL's worker, such as a reaper started at load, races the first test that exhausts the
// heap). So the heap is filled only once no thread is starting: each has reached its start,
// and the loader lock, which a thread holds throughout its attach, has been free once since.
void WaitUntilNoThreadIsStarting() {
  WaitForStartingThreads(2000);
  HMODULE hModule = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, L"kernel32.dll", &hModule);
}

}  // namespace

DefaultHeapExhausted::DefaultHeapExhausted(SIZE_T cbSpare, size_t cSpare) {
  WaitUntilNoThreadIsStarting();
  m_rgBlocks = (Block*)VirtualAlloc(nullptr, kMaxBlocks * sizeof(Block), MEM_COMMIT | MEM_RESERVE,
                                    PAGE_READWRITE);
  if (m_rgBlocks == nullptr || cSpare > kMaxSpares) return;
  HANDLE hHeap = GetProcessHeap();
  for (size_t i = 0; i < cSpare; ++i) {
    m_rgpSpares[i] = HeapAlloc(hHeap, 0, cbSpare + kSpareSlack);
    if (m_rgpSpares[i] == nullptr) return;
  }
  for (SIZE_T cb = (SIZE_T)256 << 20; cb >= 8; cb /= 2) Fill(hHeap, cb);
  // A low-fragmentation front end keeps a bin for each small size: a bin that already has a
  // group keeps its free slots while the sizes above fail, so every bin's size is asked for
  // until it is refused too.
  for (SIZE_T cb = 8; cb <= kFrontEndLargest; cb += 8) Fill(hHeap, cb);
  m_fOk = m_cBlocks < kMaxBlocks && HeapAlloc(hHeap, 0, 8) == nullptr;
}

void DefaultHeapExhausted::Fill(HANDLE hHeap, SIZE_T cb) {
  while (m_cBlocks < kMaxBlocks) {
    void* p = HeapAlloc(hHeap, 0, cb);
    if (p == nullptr) return;
    m_rgBlocks[m_cBlocks++] = Block{p, cb};
  }
}

void DefaultHeapExhausted::GiveBackSpares() {
  for (void* p : m_rgpSpares)
    if (p != nullptr) HeapReAlloc(GetProcessHeap(), HEAP_REALLOC_IN_PLACE_ONLY, p, 1);
}

void DefaultHeapExhausted::Release() {
  for (void*& p : m_rgpSpares) {
    if (p != nullptr) HeapFree(GetProcessHeap(), 0, p);
    p = nullptr;
  }
  if (m_rgBlocks == nullptr) return;
  for (size_t i = 0; i < m_cBlocks; ++i)
    if (m_rgBlocks[i].p != nullptr) HeapFree(GetProcessHeap(), 0, m_rgBlocks[i].p);
  VirtualFree(m_rgBlocks, 0, MEM_RELEASE);
  // Cleared so that the destructor finds nothing left after an explicit Release().
  m_rgBlocks = nullptr;
}

}  // namespace testkit
