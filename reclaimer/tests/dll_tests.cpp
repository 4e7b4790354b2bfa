// Reclaimer32.dll as shipped: its tables, its entry points fetched with GetProcAddress, and a
// real sweep of the reaper thread under real time.
#include <gtest/gtest.h>

#include <vector>

#include "testkit/release_seam.h"
#include "testkit/testkit.h"

namespace {

typedef void *(__stdcall *RegisterOne)(void *);
typedef void *(__stdcall *RegisterTwo)(void *, HANDLE);

const char *const kNames[] = {
    "_RC_Register_Default_Process_Heap_Ptr_Protected@4",
    "_RC_Register_Default_Process_Heap_Ptr_Unprotected@4",
    "_RC_Register_Global_Heap_Ptr_Protected@4",
    "_RC_Register_Global_Heap_Ptr_Unprotected@4",
    "_RC_Register_Local_Heap_Ptr_Protected@4",
    "_RC_Register_Local_Heap_Ptr_Unprotected@4",
    "_RC_Register_Private_Process_Heap_Ptr_Protected@8",
    "_RC_Register_Private_Process_Heap_Ptr_Unprotected@8",
};

// The DLL, loaded once for the whole program: its reaper runs from the first test on.
HMODULE Library() {
  static HMODULE hModule = LoadLibraryW(testkit::BinFile(L"Reclaimer32.dll").c_str());
  return hModule;
}

FARPROC Export(const char *lpszName) { return GetProcAddress(Library(), lpszName); }

TEST(ReclaimerFile, ExportsTheEightDecoratedNamesInOrdinalOrder) {
  std::vector<testkit::Export> expected;
  for (uint32_t i = 0; i < 8; ++i) expected.push_back({i + 1, kNames[i]});
  EXPECT_EQ(expected, testkit::ReadExports(testkit::BinFile(L"Reclaimer32.dll")));
}

TEST(ReclaimerFile, ImportsExactlyFourBasekit32RoutinesByName) {
  EXPECT_EQ((std::vector<std::string>{"_AllocDfltHeapBufSEH_P6C@4", "_FreeAnyHeapBuf_P6C@8",
                                      "_FreeDfltHeapBuf_P6C@4", "_ReAllocDfltHeapBufSEH_P6C@8"}),
            testkit::ImportedNames(testkit::BinFile(L"Reclaimer32.dll"), "Basekit32.dll"));
}

// Every entry point returns its block and removes its own arguments. Protected registrations
// of static data: never released, so nothing here reaches the heap.
TEST(ReclaimerExports, ReturnTheBlockAndRemoveTheirArguments) {
  static char Blocks[8][4];
  ASSERT_NE(nullptr, Library()) << GetLastError();
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(kNames[i]);
    FARPROC pfn = Export(kNames[i]);
    ASSERT_NE(nullptr, pfn);
    EXPECT_EQ(pfn, GetProcAddress(Library(), MAKEINTRESOURCEA(i + 1)));
    bool bTwo = kNames[i][strlen(kNames[i]) - 1] == '8';
    bool bProtected = strstr(kNames[i], "_Protected") != nullptr;
    if (!bProtected) continue;  // unprotected ones are covered by the sweep below
    SetLastError(0xdeadbeef);
    testkit::CallResult r = bTwo ? testkit::CallMeasuringStack((const void *)pfn,
                                       {testkit::Word(Blocks[i]), testkit::Word(GetProcessHeap())})
                                 : testkit::CallMeasuringStack((const void *)pfn, {testkit::Word(Blocks[i])});
    EXPECT_EQ(testkit::Word(Blocks[i]), r.eax);
    EXPECT_EQ(bTwo ? 8 : 4, r.bytesRemoved);
    EXPECT_EQ(0xdeadbeefu, GetLastError());
  }
}

TEST(ReclaimerExports, UnprotectedEntryPointsRemoveTheirArgumentsToo) {
  for (int i : {1, 3, 5, 7}) {
    SCOPED_TRACE(kNames[i]);
    bool bTwo = i == 7;
    testkit::CallResult r = bTwo ? testkit::CallMeasuringStack((const void *)Export(kNames[i]), {0, testkit::Word(GetProcessHeap())})
                                 : testkit::CallMeasuringStack((const void *)Export(kNames[i]), {0});
    EXPECT_EQ(0u, r.eax) << "a null block is accepted and returned";
    EXPECT_EQ(bTwo ? 8 : 4, r.bytesRemoved);
  }
}

TEST(ReclaimerModule, StaysLoadedAfterFreeLibrary) {
  ASSERT_NE(nullptr, Library());
  HMODULE hAgain = LoadLibraryW(testkit::BinFile(L"Reclaimer32.dll").c_str());
  ASSERT_EQ(Library(), hAgain);
  FreeLibrary(hAgain);
  FreeLibrary(hAgain);  // one more than this program took: the module is pinned
  EXPECT_EQ(Library(), GetModuleHandleW(L"Reclaimer32.dll"));
  EXPECT_NE(nullptr, Export(kNames[0])) << "its code is still mapped";
}

// ---- A real sweep ----------------------------------------------------------------------------

struct Registered {
  BYTE *lpBlock;
  int iKind;  // 0 default, 1 local, 2 global, 3 private
  bool bProtected;
};

// Allocates a block of the kind and fills it with the marker.
BYTE *NewBlock(int iKind, HANDLE hPrivate, SIZE_T cb, BYTE marker) {
  BYTE *p = nullptr;
  switch (iKind) {
    case 0: p = (BYTE *)HeapAlloc(GetProcessHeap(), 0, cb); break;
    case 1: p = (BYTE *)LocalAlloc(LMEM_FIXED, cb); break;
    case 2: p = (BYTE *)GlobalAlloc(GMEM_FIXED, cb); break;
    default: p = (BYTE *)HeapAlloc(hPrivate, 0, cb); break;
  }
  if (p) memset(p, marker, cb);
  return p;
}

void RegisterBlock(const Registered &r, HANDLE hPrivate) {
  static const char *const names[2][4] = {
      {kNames[1], kNames[5], kNames[3], kNames[7]},
      {kNames[0], kNames[4], kNames[2], kNames[6]}};
  FARPROC pfn = Export(names[r.bProtected][r.iKind]);
  if (r.iKind == 3)
    ((RegisterTwo)(void *)pfn)(r.lpBlock, hPrivate);
  else
    ((RegisterOne)(void *)pfn)(r.lpBlock);
}

// The release a slot of this kind must get from the reaper.
testkit::Releaser ReleaserOf(int iKind) {
  return iKind == 1 ? testkit::Releaser::LocalFree
                    : iKind == 2 ? testkit::Releaser::GlobalFree : testkit::Releaser::FreeAnyHeapBuf;
}

// A release is judged where the reaper makes it: at the DLL's imports of the release routines
// (a checking heap shows a released block busy for a while). What is kept is judged by the
// heap itself: a block nobody released is still a live block of its heap, and unchanged.
TEST(ReclaimerReaper, ARealSweepReleasesUnprotectedBlocksAndLeavesProtectedOnes) {
  ASSERT_NE(nullptr, Library());
  // Kept for the life of the process: the reaper goes on calling through it.
  testkit::ReleaseSeam *seam = new testkit::ReleaseSeam(
      Library(), {testkit::Releaser::FreeAnyHeapBuf, testkit::Releaser::LocalFree, testkit::Releaser::GlobalFree});
  ASSERT_TRUE(seam->ok());
  HANDLE hPrivate = HeapCreate(0, 0, 0);
  HANDLE hSentinelHeap = HeapCreate(0, 0, 0);
  ASSERT_TRUE(hPrivate && hSentinelHeap);
  std::vector<Registered> blocks;
  for (int i = 0; i < 16; ++i) {
    Registered r = {NewBlock(i % 4, hPrivate, 32 + i, (BYTE)(0xa0 + i)), i % 4, i >= 12};
    ASSERT_NE(nullptr, r.lpBlock);
    RegisterBlock(r, hPrivate);
    blocks.push_back(r);
  }
  // The last registration: once a sweep has released it, every block before it is expired too.
  void *lpSentinel = HeapAlloc(hSentinelHeap, 0, 8);
  ((RegisterTwo)(void *)Export(kNames[7]))(lpSentinel, hSentinelHeap);

  DWORD dwStart = GetTickCount();
  while (seam->TimesReleased(lpSentinel) == 0 && GetTickCount() - dwStart < 15000) Sleep(50);
  DWORD dwWaited = GetTickCount() - dwStart;
  ASSERT_EQ(1u, seam->TimesReleased(lpSentinel)) << "no sweep within 15 s";
  EXPECT_GE(dwWaited, 400u) << "released before it was half a second old";
  ((RegisterOne)(void *)Export(kNames[0]))(nullptr);  // waits until that sweep has let go of the lock
  printf("sentinel released after %lu ms\n", dwWaited);

  std::vector<testkit::Release> releases = seam->Releases();
  size_t cUnprotected = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    const Registered &r = blocks[i];
    std::vector<testkit::Release> mine;
    for (const testkit::Release &release : releases)
      if (release.lpBlock == r.lpBlock) mine.push_back(release);
    if (r.bProtected) {
      EXPECT_TRUE(mine.empty()) << "a protected block was released";
      EXPECT_TRUE(testkit::IsLiveBlock(r.iKind == 3 ? hPrivate : GetProcessHeap(), r.lpBlock));
      std::vector<BYTE> expected(32 + i, (BYTE)(0xa0 + i));
      EXPECT_EQ(0, memcmp(expected.data(), r.lpBlock, expected.size())) << "protected block changed";
      continue;
    }
    ++cUnprotected;
    ASSERT_EQ(1u, mine.size()) << "an unprotected block is released exactly once";
    EXPECT_EQ(ReleaserOf(r.iKind), mine[0].how);
    if (mine[0].how == testkit::Releaser::FreeAnyHeapBuf) {
      EXPECT_EQ(r.iKind == 3 ? hPrivate : GetProcessHeap(), mine[0].hHeap);
    }
    EXPECT_TRUE(mine[0].fReleased);
  }
  EXPECT_EQ(cUnprotected + 1, releases.size()) << "the reaper released blocks nobody registered";
}

}  // namespace
