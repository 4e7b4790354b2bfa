// Failures of the first working buffer, by real means: the process's default heap is filled
// until it can satisfy no request at all, the routines are called, and only then is the heap
// given back and are the results checked.
#include "basekit_fixture.h"

namespace basekit_tests {
namespace {

using testkit::Word;

const DWORD kOlderWorkBufferCode = 0x20000001;  // BASEKIT_E_WORK_BUFFER of basekit.h

// While alive, the default heap holds no free block of even 8 bytes: it has been filled with
// blocks of decreasing size until the smallest request failed. The blocks are listed in
// storage of the exhauster's own (not from that heap) and released at the end.
class DefaultHeapExhausted {
 public:
  DefaultHeapExhausted() {
    m_rgpBlocks = (void**)VirtualAlloc(nullptr, kMaxBlocks * sizeof(void*), MEM_COMMIT | MEM_RESERVE,
                                       PAGE_READWRITE);
    if (m_rgpBlocks == nullptr) return;
    HANDLE hHeap = GetProcessHeap();
    for (SIZE_T cb = (SIZE_T)256 << 20; cb >= 8; cb /= 2) {
      while (m_cBlocks < kMaxBlocks) {
        void* p = HeapAlloc(hHeap, 0, cb);
        if (p == nullptr) break;
        m_rgpBlocks[m_cBlocks++] = p;
      }
    }
    m_fOk = m_cBlocks < kMaxBlocks && HeapAlloc(hHeap, 0, 8) == nullptr;
  }
  ~DefaultHeapExhausted() { Release(); }
  void Release() {
    if (m_rgpBlocks == nullptr) return;
    for (size_t i = 0; i < m_cBlocks; ++i) HeapFree(GetProcessHeap(), 0, m_rgpBlocks[i]);
    VirtualFree(m_rgpBlocks, 0, MEM_RELEASE);
    m_rgpBlocks = nullptr;
  }
  bool ok() const { return m_fOk; }

 private:
  static const size_t kMaxBlocks = 1 << 20;
  void** m_rgpBlocks = nullptr;
  size_t m_cBlocks = 0;
  bool m_fOk = false;
};

struct Outcome {
  const char* lpszCall;
  uint32_t uResult;
  DWORD dwLastError;
};

TEST_P(BothBuilds, FirstBufferFailuresWhenTheDefaultHeapIsExhausted) {
  const uint32_t uEmptyA = Call("CopyStringToNewBufA_P6C", {0});
  const uint32_t uEmptyW = Call("CopyStringToNewBufW_P6C", {0});
  // The older build takes its working buffers from the heap directly and says so with its own
  // code; the newer one leaves the code of the exception the heap raised.
  const DWORD dwWorkBuffer = fNewer() ? (DWORD)STATUS_NO_MEMORY : kOlderWorkBufferCode;

  Outcome outcomes[6];
  size_t cOutcomes = 0;
  auto record = [&](const char* lpszCall, const std::string& routine, std::initializer_list<uint32_t> args) {
    SetLastError(0xdeadbeef);
    uint32_t uResult = Call(routine, args);
    outcomes[cOutcomes++] = Outcome{lpszCall, uResult, GetLastError()};
  };
  {
    DefaultHeapExhausted exhausted;
    ASSERT_TRUE(exhausted.ok());
    record("GetCWDA_P6C(1)", "GetCWDA_P6C", {1});
    record("GetCWDW_P6C(2)", "GetCWDW_P6C", {2});
    record("GetDLLModuleNameA_ZR(NULL)", "GetDLLModuleNameA_ZR", {0});
    record("GetDLLModuleNameW_ZR(NULL)", "GetDLLModuleNameW_ZR", {0});
    record("CopyStringToNewBufA_P6C(abc)", "CopyStringToNewBufA_P6C", {Word("abc")});
    record("CopyStringToNewBufW_P6C(abc)", "CopyStringToNewBufW_P6C", {Word(L"abc")});
  }
  const Outcome expected[] = {
      {"GetCWDA_P6C(1)", uEmptyA, dwWorkBuffer},
      {"GetCWDW_P6C(2)", uEmptyW, dwWorkBuffer},
      {"GetDLLModuleNameA_ZR(NULL)", 0, dwWorkBuffer},
      {"GetDLLModuleNameW_ZR(NULL)", 0, dwWorkBuffer},
      {"CopyStringToNewBufA_P6C(abc)", uEmptyA, BASEKIT_E_COPY_ALLOC},
      {"CopyStringToNewBufW_P6C(abc)", uEmptyW, BASEKIT_E_COPY_ALLOC},
  };
  ASSERT_EQ(sizeof expected / sizeof expected[0], cOutcomes);
  for (size_t i = 0; i < cOutcomes; ++i) {
    SCOPED_TRACE(expected[i].lpszCall);
    EXPECT_EQ(expected[i].uResult, outcomes[i].uResult);
    EXPECT_EQ(expected[i].dwLastError, outcomes[i].dwLastError) << std::hex << outcomes[i].dwLastError;
  }
}

}  // namespace
}  // namespace basekit_tests
