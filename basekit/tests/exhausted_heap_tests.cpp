// Failures of the first working buffer, by real means: the process's default heap is filled
// until it can satisfy no request at all, the routines are called, and only then is the heap
// given back and are the results checked.
#include "basekit_fixture.h"
#include "testkit/heap_exhauster.h"

namespace basekit_tests {
namespace {

using testkit::Word;

const DWORD kOlderWorkBufferCode = 0x20000001;  // BASEKIT_E_WORK_BUFFER of basekit.h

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
    testkit::DefaultHeapExhausted exhausted;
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
