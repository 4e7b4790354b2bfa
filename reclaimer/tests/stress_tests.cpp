// Eight threads register 100,000 blocks each, of all four heap kinds, while the real reaper
// sweeps: afterwards every unprotected block has been released exactly once through the routine
// of its kind, every protected one is intact, and nothing deadlocked. A block released twice
// would make the reaper's release fail and end the process, or take a protected block that
// reused its address. Releases are seen at the DLL's imports of the release routines (a
// checking heap shows a released block busy for a while); kept blocks in the heaps themselves.
#include <gtest/gtest.h>

#include <unordered_map>
#include <vector>

#include "testkit/release_seam.h"
#include "testkit/testkit.h"

namespace {

typedef void *(__stdcall *RegisterOne)(void *);
typedef void *(__stdcall *RegisterTwo)(void *, HANDLE);

const int kThreads = 8;
const int kPerThread = 100000;
const int kBatch = 1000;
// Spreads the run over ~11 s, past the reaper's first two sweeps (about 5 and 10 s after the load):
// a sweep that finds the registry busy skips its turn, and under heap checking the registrations
// keep the registry busy more often.
const DWORD kBatchSpacingMs = 110;

struct Block {
  BYTE *lpData;
  BYTE bKind;  // 0 default, 1 local, 2 global, 3 private
  BYTE bMarker;
  BYTE cb;
  bool bProtected;
};

struct Shared {
  RegisterOne pfnOne[2][3];  // [protected][kind 0..2]
  RegisterTwo pfnPrivate[2];
  HANDLE hPrivate;
  DWORD dwStart;
};

struct Worker {
  Shared *lpShared;
  int iThread;
  std::vector<Block> blocks;
};

BYTE *Allocate(int iKind, HANDLE hPrivate, SIZE_T cb) {
  switch (iKind) {
    case 0: return (BYTE *)HeapAlloc(GetProcessHeap(), 0, cb);
    case 1: return (BYTE *)LocalAlloc(LMEM_FIXED, cb);
    case 2: return (BYTE *)GlobalAlloc(GMEM_FIXED, cb);
    default: return (BYTE *)HeapAlloc(hPrivate, 0, cb);
  }
}

DWORD WINAPI WorkerProc(LPVOID lpParameter) {
  Worker *w = (Worker *)lpParameter;
  Shared *s = w->lpShared;
  for (int i = 0; i < kPerThread; ++i) {
    if (i % kBatch == 0) {
      DWORD dwDue = s->dwStart + (DWORD)(i / kBatch) * kBatchSpacingMs;
      LONG lWait = (LONG)(dwDue - GetTickCount());
      if (lWait > 0) Sleep(lWait);
    }
    Block b;
    b.bKind = (BYTE)((i + w->iThread) % 4);
    b.bProtected = i % 10 == 3;
    b.cb = (BYTE)(16 + (i % 5) * 8);
    b.bMarker = (BYTE)(0x40 + w->iThread * 16 + i % 16);
    b.lpData = Allocate(b.bKind, s->hPrivate, b.cb);
    if (b.lpData == nullptr) return 1;
    memset(b.lpData, b.bMarker, b.cb);
    if (b.bKind == 3)
      s->pfnPrivate[b.bProtected](b.lpData, s->hPrivate);
    else
      s->pfnOne[b.bProtected][b.bKind](b.lpData);
    w->blocks.push_back(b);
  }
  return 0;
}

FARPROC Export(HMODULE hModule, const char *lpszName) { return GetProcAddress(hModule, lpszName); }

bool Intact(const Block &b) {
  for (BYTE i = 0; i < b.cb; ++i)
    if (b.lpData[i] != b.bMarker) return false;
  return true;
}

// Waits until a sweep has released lpSentinel (the last registration) once more than the
// cBefore times its address was released before, then until that sweep has let go of the
// registry (the barrier registration waits for the lock).
bool AwaitSweepOf(const testkit::ReleaseSeam &seam, void *lpSentinel, size_t cBefore, RegisterOne pfnBarrier,
                  DWORD dwLimitMs) {
  DWORD dwStart = GetTickCount();
  while (seam.TimesReleased(lpSentinel) <= cBefore) {
    if (GetTickCount() - dwStart > dwLimitMs) return false;
    Sleep(50);
  }
  pfnBarrier(nullptr);
  return true;
}

TEST(ReclaimerStress, EightThreadsWhileRealSweepsRun) {
  HMODULE hModule = LoadLibraryW(testkit::BinFile(L"Reclaimer32.dll").c_str());
  ASSERT_NE(nullptr, hModule);
  // Kept for the life of the process: the reaper goes on calling through it.
  testkit::ReleaseSeam *seam = new testkit::ReleaseSeam(
      hModule, {testkit::Releaser::FreeAnyHeapBuf, testkit::Releaser::LocalFree, testkit::Releaser::GlobalFree},
      (size_t)kThreads * kPerThread + 16);
  ASSERT_TRUE(seam->ok());
  Shared shared = {};
  const char *const names[2][3] = {
      {"_RC_Register_Default_Process_Heap_Ptr_Unprotected@4", "_RC_Register_Local_Heap_Ptr_Unprotected@4",
       "_RC_Register_Global_Heap_Ptr_Unprotected@4"},
      {"_RC_Register_Default_Process_Heap_Ptr_Protected@4", "_RC_Register_Local_Heap_Ptr_Protected@4",
       "_RC_Register_Global_Heap_Ptr_Protected@4"}};
  for (int p = 0; p < 2; ++p)
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(shared.pfnOne[p][k] = (RegisterOne)(void *)Export(hModule, names[p][k]));
  shared.pfnPrivate[0] = (RegisterTwo)(void *)Export(hModule, "_RC_Register_Private_Process_Heap_Ptr_Unprotected@8");
  shared.pfnPrivate[1] = (RegisterTwo)(void *)Export(hModule, "_RC_Register_Private_Process_Heap_Ptr_Protected@8");
  ASSERT_TRUE(shared.pfnPrivate[0] && shared.pfnPrivate[1]);
  shared.hPrivate = HeapCreate(0, 0, 0);
  HANDLE hSentinelHeap = HeapCreate(0, 0, 0);
  ASSERT_TRUE(shared.hPrivate && hSentinelHeap);

  // A first sentinel, registered before the threads start: gone while they still run means a
  // real sweep ran in the middle of the registrations.
  void *lpEarly = HeapAlloc(hSentinelHeap, 0, 8);
  shared.pfnPrivate[0](lpEarly, hSentinelHeap);

  std::vector<Worker> workers(kThreads);
  HANDLE hThreads[kThreads];
  shared.dwStart = GetTickCount();
  for (int t = 0; t < kThreads; ++t) {
    workers[t].lpShared = &shared;
    workers[t].iThread = t;
    workers[t].blocks.reserve(kPerThread);
    hThreads[t] = CreateThread(nullptr, 0, WorkerProc, &workers[t], 0, nullptr);
    ASSERT_NE(nullptr, hThreads[t]);
  }
  bool bEarlyGoneDuringRun = false;
  while (WaitForMultipleObjects(kThreads, hThreads, TRUE, 100) == WAIT_TIMEOUT) {
    if (GetTickCount() - shared.dwStart > 60000) break;
    if (!bEarlyGoneDuringRun) bEarlyGoneDuringRun = seam->TimesReleased(lpEarly) != 0;
  }
  DWORD dwRun = GetTickCount() - shared.dwStart;
  ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(kThreads, hThreads, TRUE, 0)) << "deadlock?";
  for (HANDLE h : hThreads) {
    DWORD dwExit = 1;
    GetExitCodeThread(h, &dwExit);
    EXPECT_EQ(0u, dwExit) << "an allocation failed";
    CloseHandle(h);
  }
  EXPECT_TRUE(bEarlyGoneDuringRun) << "no sweep ran while the threads registered";

  void *lpLast = HeapAlloc(hSentinelHeap, 0, 8);  // may take the early sentinel's place
  size_t cBefore = seam->TimesReleased(lpLast);
  shared.pfnPrivate[0](lpLast, hSentinelHeap);
  ASSERT_TRUE(AwaitSweepOf(*seam, lpLast, cBefore, shared.pfnOne[1][0], 20000));
  DWORD dwTotal = GetTickCount() - shared.dwStart;
  printf("registrations took %lu ms; all released %lu ms after the start\n", dwRun, dwTotal);

  // Per address, routine and heap: releases called for by unprotected registrations, less
  // the releases the reaper made. Every balance must end at 0.
  auto key = [&](const void *lpBlock, testkit::Releaser how, HANDLE hHeap) {
    uint64_t uHeap = hHeap == nullptr ? 0 : hHeap == shared.hPrivate ? 1 : hHeap == GetProcessHeap() ? 2 : 3;
    return (uint64_t)(uintptr_t)lpBlock << 8 | (uint64_t)how << 4 | uHeap;
  };
  std::unordered_map<uint64_t, long> balance;
  balance.reserve((size_t)kThreads * kPerThread);
  size_t cProtected = 0, cUnprotected = 0, cKinds[4] = {};
  for (const Worker &w : workers) {
    for (const Block &b : w.blocks) {
      ++cKinds[b.bKind];
      if (b.bProtected) {
        ++cProtected;
        continue;
      }
      ++cUnprotected;
      testkit::Releaser how = b.bKind == 1 ? testkit::Releaser::LocalFree
                              : b.bKind == 2 ? testkit::Releaser::GlobalFree : testkit::Releaser::FreeAnyHeapBuf;
      HANDLE hHeap = b.bKind == 3 ? shared.hPrivate : b.bKind == 0 ? GetProcessHeap() : nullptr;
      ++balance[key(b.lpData, how, hHeap)];
    }
  }
  size_t cFailedReleases = 0;
  for (const testkit::Release &r : seam->Releases()) {
    if (r.hHeap == hSentinelHeap) continue;
    if (!r.fReleased) ++cFailedReleases;
    else --balance[key(r.lpBlock, r.how, r.hHeap)];
  }
  size_t cStillThere = 0, cReleasedWrongly = 0;
  for (const auto &entry : balance) {
    if (entry.second > 0) cStillThere += entry.second;
    if (entry.second < 0) cReleasedWrongly -= entry.second;
  }
  EXPECT_EQ(0u, seam->Dropped());
  EXPECT_EQ(0u, cFailedReleases);
  EXPECT_EQ(0u, cStillThere) << "unprotected blocks never released, of " << cUnprotected;
  EXPECT_EQ(0u, cReleasedWrongly) << "releases no unprotected registration called for";

  size_t cProtectedMissing = 0, cProtectedChanged = 0;
  for (const Worker &w : workers) {
    for (const Block &b : w.blocks) {
      if (!b.bProtected) continue;
      if (!testkit::IsLiveBlock(b.bKind == 3 ? shared.hPrivate : GetProcessHeap(), b.lpData)) ++cProtectedMissing;
      else if (!Intact(b)) ++cProtectedChanged;
    }
  }
  EXPECT_EQ((size_t)kThreads * kPerThread, cProtected + cUnprotected);
  for (size_t c : cKinds) EXPECT_EQ((size_t)kThreads * kPerThread / 4, c);
  EXPECT_EQ(0u, cProtectedMissing) << "of " << cProtected << " protected blocks";
  EXPECT_EQ(0u, cProtectedChanged);
}

}  // namespace
