// Routines only the newer build, Basekit32.dll, carries: the heap routines that take a heap
// handle and the program-name routines.
#include "basekit_fixture.h"

#include <cstring>

namespace basekit_tests {
namespace {

using testkit::Word;

// Loads the newer build afresh for each test. A failed load is a fatal failure in SetUp, so the
// test body is then skipped.
class Basekit32Only : public ::testing::Test, public BuildTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Load(kNewer)); }
  void TearDown() override { Unload(); }
};

// A private heap of 64 KiB at most: requests beyond it make the heap raise.
TEST_F(Basekit32Only, AnyHeapRoutinesWorkOnThePassedHeapAndCatchItsExceptions) {
  HANDLE hFixed = HeapCreate(0, 0x10000, 0x10000);
  ASSERT_NE(nullptr, hFixed);
  BYTE* lpBlock = (BYTE*)Call("AllocAnyHeapBufSEH_P6C", {100, Word(hFixed)});
  ASSERT_NE(nullptr, lpBlock);
  EXPECT_EQ(100u, HeapSize(hFixed, 0, lpBlock));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(0, lpBlock[i]);
  memset(lpBlock, 0x33, 100);

  for (LONG cbSize : {0L, -5L}) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0u, Call("AllocAnyHeapBufSEH_P6C", {Word(cbSize), Word(hFixed)}));
    EXPECT_EQ(BASEKIT_E_BAD_SIZE, GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0u, Call("ReAllocAnyHeapBufSEH_P6C", {Word(lpBlock), Word(cbSize), Word(hFixed)}));
    EXPECT_EQ(BASEKIT_E_BAD_SIZE, GetLastError());
  }

  {
    testkit::ProvokedHeapWarnings warnings(testkit::HeapWarning::Exhaustion);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0u, Call("AllocAnyHeapBufSEH_P6C", {0x100000, Word(hFixed)}));
    EXPECT_EQ((DWORD)STATUS_NO_MEMORY, GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0u, Call("ReAllocAnyHeapBufSEH_P6C", {Word(lpBlock), 0x100000, Word(hFixed)}));
    EXPECT_EQ((DWORD)STATUS_NO_MEMORY, GetLastError());
  }
  EXPECT_EQ(0x33, lpBlock[99]) << "the block survives a failed re-allocation";

  BYTE* lpGrown = (BYTE*)Call("ReAllocAnyHeapBufSEH_P6C", {Word(lpBlock), 200, Word(hFixed)});
  ASSERT_NE(nullptr, lpGrown);
  EXPECT_EQ(0x33, lpGrown[99]);
  EXPECT_EQ(0, lpGrown[100]);

  // Release: on the wrong heap it fails with the platform's code; on its own it succeeds.
  testkit::ReleaseSeam seam(module(), {testkit::Releaser::HeapFree});
  ASSERT_TRUE(seam.ok());
  {
    testkit::ProvokedHeapWarnings warnings(testkit::HeapWarning::BadPointer);
    SetLastError(0xdeadbeef);
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, Call("FreeAnyHeapBuf_P6C", {Word(lpGrown), Word(GetProcessHeap())}));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
  }
  EXPECT_TRUE(testkit::IsLiveBlock(hFixed, lpGrown));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(0u, Call("FreeAnyHeapBuf_P6C", {0, Word(hFixed)}));
  EXPECT_EQ(0xdeadbeefu, GetLastError());
  seam.Clear();
  EXPECT_EQ(0u, Call("FreeAnyHeapBuf_P6C", {Word(lpGrown), Word(hFixed)}));
  EXPECT_TRUE(ReleasedOnce(seam, hFixed, lpGrown));
  HeapDestroy(hFixed);
}

TEST_F(Basekit32Only, AnyReleasePassesOtherExceptionsToTheCallersHandler) {
  testkit::ProvokedHeapWarnings warnings(testkit::HeapWarning::BadPointer);
  HANDLE hPrivate = HeapCreate(0, 0, 0);
  struct Args {
    const void* pfn;
    HANDLE hHeap;
  } args = {Fn("FreeAnyHeapBuf_P6C", 2), hPrivate};
  auto pfnBody = [](void* lpArgs) -> ULONG_PTR {
    Args* lpA = (Args*)lpArgs;
    return ((DWORD(__stdcall*)(void*, HANDLE))lpA->pfn)((void*)0x12345678, lpA->hHeap);
  };
  EXPECT_TRUE(AccessViolationReachesTheCaller(pfnBody, &args));
  HeapDestroy(hPrivate);
}

TEST_F(Basekit32Only, ProgramNameBareNameAndDirectory) {
  wchar_t wszPath[MAX_PATH];
  DWORD cchPath = GetModuleFileNameW(nullptr, wszPath, MAX_PATH);
  std::wstring path(wszPath, cchPath);
  // Cut before the last backslash: C:\t\basekit_tests.exe gives C:\t here and basekit_tests.exe
  // below. Only mode 2 returns this bare form; 0, 1 and 7 end in a backslash.
  std::wstring dir = path.substr(0, path.rfind(L'\\'));
  std::wstring bare = path.substr(dir.size() + 1);
  ASSERT_EQ(L"basekit_tests.exe", bare);
  struct {
    const char* lpszRoutine;
    std::vector<uint32_t> args;
    std::wstring expected;
  } cases[] = {
      {"GetProgramFQFN", {}, path},  {"GetProgramUQFN", {}, bare}, {"GetProgramDir", {2}, dir},
      {"GetProgramDir", {1}, dir + L"\\"}, {"GetProgramDir", {0}, dir + L"\\"},
      {"GetProgramDir", {7}, dir + L"\\"},
  };
  for (const auto& c : cases) {
    std::string routine = c.lpszRoutine;
    std::string note = routine + (c.args.empty() ? "" : " mode " + std::to_string(c.args[0]));
    char* lpszResult = (char*)CallWords(routine + "A_P6C", c.args);
    wchar_t* lpwszResult = (wchar_t*)CallWords(routine + "W_P6C", c.args);
    ASSERT_NE(nullptr, lpszResult) << note;
    ASSERT_NE(nullptr, lpwszResult) << note;
    EXPECT_EQ(testkit::Narrow(c.expected), lpszResult) << note;
    EXPECT_EQ(c.expected, lpwszResult) << note;
    // Blocks are trimmed to the text and its terminator: the 17 characters of basekit_tests.exe
    // take 18 bytes narrow and 36 wide.
    EXPECT_EQ(c.expected.size() + 1, HeapSize(GetProcessHeap(), 0, lpszResult)) << note;
    EXPECT_EQ(2 * c.expected.size() + 2, HeapSize(GetProcessHeap(), 0, lpwszResult)) << note;
    HeapFree(GetProcessHeap(), 0, lpszResult);
    HeapFree(GetProcessHeap(), 0, lpwszResult);
  }
}

}  // namespace
}  // namespace basekit_tests
