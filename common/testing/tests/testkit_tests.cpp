// The binary-level helpers, checked against code and files whose shape is known.
#include "testkit/testkit.h"
#include "testkit/heap_exhauster.h"
#include "testkit/heap_warnings.h"
#include "testkit/release_seam.h"
#include "testkit/thread_start.h"
#include "testkit/child_process.h"

#include <gtest/gtest.h>

namespace {

extern "C" __attribute__((noinline)) int __stdcall SumStd(int a, int b, int c) { return a + b + c; }
extern "C" __attribute__((noinline)) int __cdecl SumC(int a, int b, int c) { return a - b - c; }
extern "C" __attribute__((noinline)) long long __cdecl Wide64(int a) { return (long long)a << 32 | 7; }

TEST(StackCall, MeasuresWhatTheCalleeRemoves) {
  auto std3 = testkit::CallMeasuringStack((const void*)&SumStd, {1, 2, 3});
  EXPECT_EQ(6u, std3.eax);
  EXPECT_EQ(12, std3.bytesRemoved);

  auto c3 = testkit::CallMeasuringStack((const void*)&SumC, {10, 2, 3});
  EXPECT_EQ(5u, c3.eax);
  EXPECT_EQ(0, c3.bytesRemoved);

  auto wide = testkit::CallMeasuringStack((const void*)&Wide64, {5});
  EXPECT_EQ(7u, wide.eax);
  EXPECT_EQ(5u, wide.edx);
}

TEST(PeImage, ReadsTheImportsOfThisProgram) {
  auto kernel = testkit::ImportsFrom(testkit::BinFile(L"testkit_tests.exe"), "KERNEL32.dll");
  bool found = false;
  for (const auto& i : kernel) found = found || i.name == "GetModuleFileNameW";
  EXPECT_TRUE(found);
  EXPECT_THROW(testkit::ReadExports(testkit::BinFile(L"no-such-file.dll")), std::runtime_error);
}

TEST(PeImage, ReadsTheExportsOfASystemDll) {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  auto exports = testkit::ReadExports(std::wstring(system) + L"\\version.dll");
  bool found = false;
  for (const auto& e : exports) found = found || e.name == "GetFileVersionInfoW";
  EXPECT_TRUE(found);
}

// What this program's import of HeapFree binds now. The compiler takes an import-table entry for
// a constant, so each reading is a call of its own, whose result the caller cannot foresee (the
// asm hides it from both compilers; GCC's noipa alone would do, clang has none).
__attribute__((noinline)) const void* BoundHeapFree() {
  const void* pfn = (const void*)&HeapFree;
  __asm__ volatile("" : "+r"(pfn));
  return pfn;
}

// The seam on this program's own imports: HeapFree calls are passed on and recorded with
// what they gave; once the seam is gone the import binds the platform's routine again.
TEST(ReleaseSeam, RecordsAModulesReleasesAndPassesThemOn) {
  HANDLE hHeap = GetProcessHeap();
  const void* pfnBound = nullptr;
  void* lpBlock = HeapAlloc(hHeap, 0, 24);
  static char szStatic[16];
  {
    testkit::ReleaseSeam seam(GetModuleHandleW(nullptr), {testkit::Releaser::HeapFree});
    ASSERT_TRUE(seam.ok());
    pfnBound = BoundHeapFree();
    SetLastError(0xdeadbeef);
    EXPECT_TRUE(HeapFree(hHeap, HEAP_NO_SERIALIZE, lpBlock));
    EXPECT_EQ(0xdeadbeefu, GetLastError()) << "the platform's last error passes through";
    {
      testkit::ProvokedHeapWarnings bad(testkit::HeapWarning::BadPointer);
      EXPECT_FALSE(HeapFree(hHeap, 0, szStatic + 4));
    }
    EXPECT_TRUE(HeapFree(hHeap, 0, nullptr)) << "a null block is passed on";
    auto releases = seam.Releases();
    ASSERT_EQ(2u, releases.size());
    EXPECT_EQ(testkit::Releaser::HeapFree, releases[0].how);
    EXPECT_EQ(hHeap, releases[0].hHeap);
    EXPECT_EQ((DWORD)HEAP_NO_SERIALIZE, releases[0].dwFlags);
    EXPECT_EQ(lpBlock, releases[0].lpBlock);
    EXPECT_TRUE(releases[0].fReleased);
    EXPECT_EQ(szStatic + 4, releases[1].lpBlock);
    EXPECT_FALSE(releases[1].fReleased);
    EXPECT_EQ(1u, seam.TimesReleased(lpBlock));
    EXPECT_EQ(0u, seam.TimesReleased(szStatic + 4));
    EXPECT_EQ(0u, seam.Dropped());
  }
  EXPECT_NE(pfnBound, BoundHeapFree()) << "the import table was not restored";
  EXPECT_EQ((const void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "HeapFree"), BoundHeapFree());
}

TEST(ReleaseSeam, RefusesWhatTheModuleDoesNotImportAndCountsWhatDoesNotFit) {
  testkit::ImportPatch missing(GetModuleHandleW(nullptr), "KERNEL32.dll", "NoSuchRoutine", nullptr);
  EXPECT_FALSE(missing.ok());
  {
    testkit::ReleaseSeam seam(GetModuleHandleW(nullptr), {testkit::Releaser::FreeAnyHeapBuf});
    EXPECT_FALSE(seam.ok()) << "this program imports nothing of Basekit32";
  }
  testkit::ReleaseSeam seam(GetModuleHandleW(nullptr), {testkit::Releaser::LocalFree}, 2);
  ASSERT_TRUE(seam.ok());
  testkit::ReleaseSeam second(GetModuleHandleW(nullptr), {testkit::Releaser::LocalFree});
  EXPECT_FALSE(second.ok()) << "one seam at a time";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(nullptr, LocalFree(LocalAlloc(LMEM_FIXED, 8)));
  EXPECT_EQ(2u, seam.Releases().size());
  EXPECT_EQ(1u, seam.Dropped());
  seam.Clear();
  EXPECT_TRUE(seam.Releases().empty());
}

DWORD WINAPI Idle(LPVOID) { return 0; }

// The exit wait counts a thread as starting until it has reached its start, and a thread that
// has ended not at all.
TEST(ThreadStart, CountsAThreadUntilItHasStarted) {
  HANDLE hThread = CreateThread(nullptr, 0, Idle, nullptr, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(nullptr, hThread);
  EXPECT_EQ(1u, testkit::WaitForStartingThreads(50)) << "a thread that has not run yet";
  ASSERT_NE((DWORD)-1, ResumeThread(hThread));
  EXPECT_EQ(0u, testkit::WaitForStartingThreads(5000)) << "the same thread, let go";
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hThread, 5000));
  CloseHandle(hThread);
  EXPECT_EQ(0u, testkit::WaitForStartingThreads(0)) << "the thread, ended";
}

// A program that starts threads just before it returns its own code: every run must end with
// that code (without the wait some runs end with 139 on Wine 8, and with 0, 1 or 139 on Wine 10).
TEST(ThreadStart, AProgramEndingWhileThreadsStartKeepsItsExitCode) {
  for (int run = 0; run < 100; ++run) {
    SCOPED_TRACE(run);
    auto child = testkit::RunChild(L"testkit_exit_probe.exe", 30000);
    ASSERT_TRUE(child.started) << child.lastError;
    ASSERT_TRUE(child.finished);
    ASSERT_EQ(37u, child.exitCode) << child.errors;
  }
}

// Exhaustion refuses every small size, also one whose front-end bin still had free slots when
// the heap was filled: blocks of each size taken and every second one released first (past
// the count of requests after which a front end serves a size).
TEST(DefaultHeapExhausted, RefusesSizesWhoseBinsHadFreeSlots) {
  const SIZE_T kSizes[] = {24, 40, 104, 200, 1000, 3000};
  const size_t cSizes = sizeof kSizes / sizeof kSizes[0];
  const size_t kBlocksPerSize = 64;
  HANDLE hHeap = GetProcessHeap();
  void* rgpKept[cSizes][kBlocksPerSize] = {};
  for (size_t s = 0; s < cSizes; ++s)
    for (size_t i = 0; i < kBlocksPerSize; ++i) rgpKept[s][i] = HeapAlloc(hHeap, 0, kSizes[s]);
  for (size_t s = 0; s < cSizes; ++s)
    for (size_t i = 0; i < kBlocksPerSize; i += 2) {
      HeapFree(hHeap, 0, rgpKept[s][i]);
      rgpKept[s][i] = nullptr;
    }
  void* rgpGot[cSizes] = {};
  bool fExhausted;
  {
    testkit::DefaultHeapExhausted exhausted;
    fExhausted = exhausted.ok();
    for (size_t s = 0; s < cSizes; ++s) rgpGot[s] = HeapAlloc(hHeap, 0, kSizes[s]);
    for (void* p : rgpGot)
      if (p != nullptr) HeapFree(hHeap, 0, p);
  }
  for (auto& row : rgpKept)
    for (void* p : row)
      if (p != nullptr) HeapFree(hHeap, 0, p);
  ASSERT_TRUE(fExhausted);
  for (size_t s = 0; s < cSizes; ++s) EXPECT_EQ(nullptr, rgpGot[s]) << kSizes[s] << " bytes";
}

}  // namespace
