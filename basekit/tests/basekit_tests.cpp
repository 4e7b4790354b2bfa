// Basekit32.dll and its older build Basekit.dll, through their export tables. The routines
// both builds share run against each of them: every call goes through GetProcAddress and
// testkit::CallMeasuringStack, which also checks that the routine cleans the stack as its
// build's convention says (callee-cleans in Basekit32, caller-cleans in Basekit, except the
// OS-version routine, callee-cleans in both).
#include "basekit_fixture.h"

#include <cstring>
#include <string>

namespace basekit_tests {
namespace {

using testkit::Word;

// ---- Heap buffers -------------------------------------------------------------------------

TEST_P(BothBuilds, AllocationRefusesSizesOfZeroOrLessWithoutTouchingTheBlock) {
  BYTE* lpBlock = (BYTE*)HeapAlloc(GetProcessHeap(), 0, 16);
  memset(lpBlock, 0x5A, 16);
  for (LONG cbSize : {0L, -1L, (LONG)0x80000000}) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0u, Call("AllocDfltHeapBufSEH_P6C", {Word(cbSize)})) << cbSize;
    EXPECT_EQ(BASEKIT_E_BAD_SIZE, GetLastError()) << cbSize;
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0u, Call("ReAllocDfltHeapBufSEH_P6C", {Word(lpBlock), Word(cbSize)})) << cbSize;
    EXPECT_EQ(BASEKIT_E_BAD_SIZE, GetLastError()) << cbSize;
  }
  EXPECT_EQ(16u, HeapSize(GetProcessHeap(), 0, lpBlock));
  for (int i = 0; i < 16; ++i) ASSERT_EQ(0x5A, lpBlock[i]) << i;
  HeapFree(GetProcessHeap(), 0, lpBlock);
}

TEST_P(BothBuilds, BlocksAreZeroFilledAndGrowingKeepsTheOldBytes) {
  BYTE* lpBlock = (BYTE*)Call("AllocDfltHeapBufSEH_P6C", {64});
  ASSERT_NE(nullptr, lpBlock);
  EXPECT_EQ(64u, HeapSize(GetProcessHeap(), 0, lpBlock));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(0, lpBlock[i]) << i;
  memset(lpBlock, 0xAB, 64);
  BYTE* lpGrown = (BYTE*)Call("ReAllocDfltHeapBufSEH_P6C", {Word(lpBlock), 100000});
  ASSERT_NE(nullptr, lpGrown);
  EXPECT_EQ(100000u, HeapSize(GetProcessHeap(), 0, lpGrown));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(0xAB, lpGrown[i]) << i;
  for (int i = 64; i < 100000; ++i) ASSERT_EQ(0, lpGrown[i]) << i;
  BYTE* lpShrunk = (BYTE*)Call("ReAllocDfltHeapBufSEH_P6C", {Word(lpGrown), 8});
  ASSERT_NE(nullptr, lpShrunk);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(0xAB, lpShrunk[i]) << i;
  EXPECT_EQ(0u, Call("FreeDfltHeapBuf_P6C", {Word(lpShrunk)}));
}

// What the heap raises comes back as null and its code; no exception reaches the caller
// (an escaped one would end the test program).
TEST_P(BothBuilds, HeapExceptionsBecomeNullAndTheirCode) {
  BYTE* lpBlock = (BYTE*)Call("AllocDfltHeapBufSEH_P6C", {16});
  ASSERT_NE(nullptr, lpBlock);
  lpBlock[0] = 7;
  struct {
    const char* lpszRoutine;
    std::vector<uint32_t> args;
    DWORD dwCode;
  } cases[] = {
      {"AllocDfltHeapBufSEH_P6C", {0x7FFFFFF0}, STATUS_NO_MEMORY},
      {"ReAllocDfltHeapBufSEH_P6C", {Word(lpBlock), 0x7FFFFFF0}, STATUS_NO_MEMORY},
      {"ReAllocDfltHeapBufSEH_P6C", {0x12345678, 16}, STATUS_ACCESS_VIOLATION},
  };
  testkit::ProvokedHeapWarnings exhaustion(testkit::HeapWarning::Exhaustion);
  testkit::ProvokedHeapWarnings wild(testkit::HeapWarning::BadPointer);
  for (const auto& c : cases) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0u, CallWords(c.lpszRoutine, c.args)) << c.lpszRoutine;
    EXPECT_EQ(c.dwCode, GetLastError()) << c.lpszRoutine;
  }
  EXPECT_EQ(7, lpBlock[0]) << "a failed re-allocation leaves the block the caller's";
  EXPECT_EQ(16u, HeapSize(GetProcessHeap(), 0, lpBlock));
  HeapFree(GetProcessHeap(), 0, lpBlock);
}

// The heap hands back null without raising for a null block and sets no last-error value;
// the routine must still leave a failure code for its caller to raise.
TEST_P(BothBuilds, ReAllocationOfANullBlockFailsWithACode) {
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(0u, Call("ReAllocDfltHeapBufSEH_P6C", {0, 16}));
  EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
}

TEST_P(BothBuilds, ReleaseReturnsZeroOrTheFailureCode) {
  HANDLE hHeap = GetProcessHeap();
  void* lpBlock = HeapAlloc(hHeap, 0, 32);
  static char szStatic[16];
  void* lpFreed = HeapAlloc(hHeap, 0, 32);
  HeapFree(hHeap, 0, lpFreed);

  testkit::ReleaseSeam seam(module(), {testkit::Releaser::HeapFree});
  ASSERT_TRUE(seam.ok());
  SetLastError(0xdeadbeef);
  EXPECT_EQ(0u, Call("FreeDfltHeapBuf_P6C", {0}));
  EXPECT_EQ(0xdeadbeefu, GetLastError()) << "a null block leaves the last error alone";

  EXPECT_EQ(0u, Call("FreeDfltHeapBuf_P6C", {Word(lpBlock)}));
  EXPECT_TRUE(ReleasedOnce(seam, hHeap, lpBlock));

  testkit::ProvokedHeapWarnings warnings(testkit::HeapWarning::BadPointer);
  for (void* lpBad : {(void*)(szStatic + 8), lpFreed}) {
    SetLastError(0xdeadbeef);
    uint32_t dwResult = Call("FreeDfltHeapBuf_P6C", {Word(lpBad)});
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, dwResult);
    EXPECT_EQ(dwResult, GetLastError());
  }
}

// An access violation inside HeapFree is not the release's to handle: it reaches the
// caller's own handler (here a guard of the test's), and the handler chain is intact.
TEST_P(BothBuilds, ReleasePassesOtherExceptionsToTheCallersHandler) {
  testkit::ProvokedHeapWarnings warnings(testkit::HeapWarning::BadPointer);
  ReleaseCall call = {Fn("FreeDfltHeapBuf_P6C", 1), fNewer(), 0x12345678};
  EXPECT_TRUE(AccessViolationReachesTheCaller(CallRelease, &call));
}

// An exception with code 87 inside HeapFree is the release's own: it returns the last-error
// value, and never 0 (success) for it. The heap raises only access violations here, so a
// vectored handler of the test renames the one a wild pointer causes to 87.
TEST_P(BothBuilds, ReleaseHandlesExceptionCode87) {
  testkit::ProvokedHeapWarnings warnings(testkit::HeapWarning::BadPointer);
  RenameAccessViolations rename(ERROR_INVALID_PARAMETER);
  struct {
    DWORD dwBefore;
    DWORD dwResult;
  } cases[] = {{ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND}, {ERROR_SUCCESS, ERROR_INVALID_PARAMETER}};
  for (const auto& c : cases) {
    SetLastError(c.dwBefore);
    EXPECT_EQ(c.dwResult, Call("FreeDfltHeapBuf_P6C", {0x12345678})) << c.dwBefore;
    EXPECT_EQ(c.dwResult, GetLastError()) << c.dwBefore;
  }
}

// The default-heap pair builds its guard in its own frame: after a caught exception, as after a
// normal return, the caller's ebx, esi, edi and ebp are as they were and the stack is cleaned
// as the build's convention says. The release's caught exception is an access violation that
// a vectored handler of the test renames to 87.
TEST_P(BothBuilds, DefaultHeapPairKeepsTheCallersRegistersOnEveryPath) {
  const DWORD kUnchanged = 0xdeadbeef;
  void* lpBlock = HeapAlloc(GetProcessHeap(), 0, 32);
  testkit::ProvokedHeapWarnings exhaustion(testkit::HeapWarning::Exhaustion);
  testkit::ProvokedHeapWarnings wild(testkit::HeapWarning::BadPointer);
  RenameAccessViolations rename(ERROR_INVALID_PARAMETER);
  struct {
    const char* lpszWhat;
    const char* lpszRoutine;
    DWORD dwArg;
    bool fZeroResult;
    DWORD dwLastError;  // after the call; kUnchanged for none expected
  } cases[] = {
      {"allocation", "AllocDfltHeapBufSEH_P6C", 16, false, kUnchanged},
      {"allocation the heap refuses", "AllocDfltHeapBufSEH_P6C", 0x7FFFFFF0, true, STATUS_NO_MEMORY},
      {"size of zero", "AllocDfltHeapBufSEH_P6C", 0, true, BASEKIT_E_BAD_SIZE},
      {"release", "FreeDfltHeapBuf_P6C", Word(lpBlock), true, kUnchanged},
      {"release of a null block", "FreeDfltHeapBuf_P6C", 0, true, kUnchanged},
      {"release caught with code 87", "FreeDfltHeapBuf_P6C", 0x12345678, false, kUnchanged},
  };
  for (const auto& c : cases) {
    SEH_KIT_REGISTERS after = {};
    SetLastError(kUnchanged);
    SehKitCallMarked(Fn(c.lpszRoutine, 1), c.dwArg, &after);
    DWORD dwLastError = GetLastError();
    EXPECT_EQ(c.fZeroResult, after.dwEax == 0) << c.lpszWhat;
    EXPECT_EQ(c.dwLastError, dwLastError) << c.lpszWhat;
    EXPECT_EQ(0x11111111u, after.dwEbx) << c.lpszWhat;
    EXPECT_EQ(0x22222222u, after.dwEsi) << c.lpszWhat;
    EXPECT_EQ(0x33333333u, after.dwEdi) << c.lpszWhat;
    EXPECT_EQ(after.dwEbpBefore, after.dwEbp) << c.lpszWhat;
    EXPECT_EQ(fNewer() ? 4u : 0u, after.cbRemoved) << c.lpszWhat;
    if (after.dwEax != 0 && c.lpszRoutine[0] == 'A') HeapFree(GetProcessHeap(), 0, (void*)after.dwEax);
  }
}

// The heap's check of one block, raising as a runtime's may on an unmapped pointer.
BOOL WINAPI RaisingHeapValidate(HANDLE, DWORD, LPCVOID) {
  RaiseException(STATUS_ACCESS_VIOLATION, 0, 0, nullptr);
  return FALSE;
}

// A body for SehGuardCall: LeakTest_ZR in the build's convention.
struct LeakTestCall {
  const void* pfn;
  bool fNewer;
  uint32_t uOwn;
  uint32_t uOther;
};

ULONG_PTR __cdecl CallLeakTest(void* lpArgs) {
  LeakTestCall* lpCall = (LeakTestCall*)lpArgs;
  if (lpCall->fNewer) return ((BOOL(__stdcall*)(uint32_t, uint32_t))lpCall->pfn)(lpCall->uOwn, lpCall->uOther);
  return ((BOOL(__cdecl*)(uint32_t, uint32_t))lpCall->pfn)(lpCall->uOwn, lpCall->uOther);
}

// Which heap a block belongs to, whichever part of the heap serves it: blocks made before and
// after a front end took over their size, and a block mapped on its own.
TEST_P(BothBuilds, HeapTestTellsBlocksFromOtherPointers) {
  testkit::ProvokedHeapWarnings warnings(testkit::HeapWarning::BadPointer);
  HANDLE hHeap = GetProcessHeap();
  testkit::FrontEndBlocks blocks;
  ASSERT_TRUE(blocks.ok());
  HANDLE hPrivate = blocks.hPrivate();
  void* lpBlock = (void*)Call("AllocDfltHeapBufSEH_P6C", {16});
  void* lpEmpty = (void*)Call("CopyStringToNewBufA_P6C", {0});
  struct {
    const char* lpszWhat;
    const void* lpBuf;
    HANDLE hHeap;
    BOOL fExpected;
  } cases[] = {
      {"own block, null heap", lpBlock, nullptr, TRUE},
      {"own block, process heap", lpBlock, hHeap, TRUE},
      {"own block, private heap", lpBlock, hPrivate, FALSE},
      {"process heap's 200th block, null heap", blocks.lpDefaultLast(), nullptr, TRUE},
      {"process heap's 200th block, private heap", blocks.lpDefaultLast(), hPrivate, FALSE},
      {"private heap's first block, its heap", blocks.lpPrivateFirst(), hPrivate, TRUE},
      {"private heap's first block, null heap", blocks.lpPrivateFirst(), nullptr, FALSE},
      {"private heap's 200th block, its heap", blocks.lpPrivateLast(), hPrivate, TRUE},
      {"private heap's 200th block, null heap", blocks.lpPrivateLast(), nullptr, FALSE},
      {"private heap's 200th block, process heap", blocks.lpPrivateLast(), hHeap, FALSE},
      {"private heap's large block, its heap", blocks.lpPrivateLarge(), hPrivate, TRUE},
      {"private heap's large block, null heap", blocks.lpPrivateLarge(), nullptr, FALSE},
      {"constant empty string", lpEmpty, nullptr, FALSE},
      {"null pointer", nullptr, hHeap, FALSE},
  };
  for (const auto& c : cases) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(c.fExpected, (BOOL)Call("IsBufFromHeap_ZR", {Word(c.lpBuf), Word(c.hHeap)})) << c.lpszWhat;
    EXPECT_EQ(0xdeadbeefu, GetLastError()) << c.lpszWhat;
  }

  // An unmapped pointer: FALSE; the last error is untouched where the heap's check catches its
  // own fault (both Wine runtimes do), else the fault's code.
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(Call("IsBufFromHeap_ZR", {0x12345678, 0}));
  DWORD dwWild = GetLastError();
  EXPECT_TRUE(dwWild == 0xdeadbeefu || dwWild == (DWORD)STATUS_ACCESS_VIOLATION) << std::hex << dwWild;

  // Whatever the heap's check raises comes back as FALSE with the exception's code.
  {
    testkit::ImportPatch raising(module(), "KERNEL32.dll", "HeapValidate", (const void*)&RaisingHeapValidate);
    ASSERT_TRUE(raising.ok());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(Call("IsBufFromHeap_ZR", {Word(lpBlock), 0}));
    EXPECT_EQ((DWORD)STATUS_ACCESS_VIOLATION, GetLastError());
  }

  HeapFree(hHeap, 0, lpBlock);
}

// Only a separate block of the default heap is released; another heap's block, whichever part
// of its heap serves it, is refused and stays its heap's.
TEST_P(BothBuilds, SecondBufferReleaseFreesOnlyASeparateDefaultHeapBlock) {
  HANDLE hHeap = GetProcessHeap();
  static char szStatic[16];
  testkit::FrontEndBlocks blocks;
  ASSERT_TRUE(blocks.ok());
  void* lpOwn = HeapAlloc(hHeap, 0, 16);
  void* lpOther = HeapAlloc(hHeap, 0, 16);
  testkit::ReleaseSeam seam(module(), {testkit::Releaser::HeapFree});
  ASSERT_TRUE(seam.ok());

  EXPECT_TRUE(Call("LeakTest_ZR", {Word(lpOwn), Word(lpOwn)}));
  EXPECT_TRUE(Call("LeakTest_ZR", {Word(lpOwn), 0}));
  EXPECT_TRUE(NeverReleased(seam, lpOwn)) << "the caller's own buffer was released";

  struct {
    const char* lpszWhat;
    void* lpBuf;
    HANDLE hOwner;  // the heap it stays a block of, if any
  } refused[] = {
      {"static data", szStatic + 8, nullptr},
      {"private heap's first block", blocks.lpPrivateFirst(), blocks.hPrivate()},
      {"private heap's 200th block", blocks.lpPrivateLast(), blocks.hPrivate()},
      {"private heap's large block", blocks.lpPrivateLarge(), blocks.hPrivate()},
  };
  for (const auto& c : refused) {
    {
      testkit::ProvokedHeapWarnings warnings(testkit::HeapWarning::BadPointer);
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(Call("LeakTest_ZR", {Word(lpOwn), Word(c.lpBuf)})) << c.lpszWhat;
      EXPECT_EQ(BASEKIT_E_NOT_DEFAULT_HEAP, GetLastError()) << c.lpszWhat;
    }
    EXPECT_TRUE(NeverReleased(seam, c.lpBuf)) << c.lpszWhat;
    if (c.hOwner != nullptr) {
      EXPECT_TRUE(testkit::IsLiveBlock(c.hOwner, c.lpBuf)) << c.lpszWhat;
    }
  }

  void* lpDefaultLast = blocks.TakeDefaultLast();
  for (void* lpSeparate : {lpOther, lpDefaultLast}) {
    SetLastError(0xdeadbeef);
    EXPECT_TRUE(Call("LeakTest_ZR", {Word(lpOwn), Word(lpSeparate)}));
    EXPECT_EQ(0xdeadbeefu, GetLastError());
    EXPECT_TRUE(ReleasedOnce(seam, hHeap, lpSeparate));
  }
  EXPECT_TRUE(NeverReleased(seam, lpOwn));
  EXPECT_TRUE(testkit::IsLiveBlock(hHeap, lpOwn));

  // The check is not guarded: what it raises reaches the caller's own handler.
  testkit::ImportPatch raising(module(), "KERNEL32.dll", "HeapValidate", (const void*)&RaisingHeapValidate);
  ASSERT_TRUE(raising.ok());
  void* lpKept = HeapAlloc(hHeap, 0, 16);  // may take a released block's place
  seam.Clear();
  LeakTestCall call = {Fn("LeakTest_ZR", 2), fNewer(), Word(lpOwn), Word(lpKept)};
  EXPECT_TRUE(AccessViolationReachesTheCaller(CallLeakTest, &call));
  EXPECT_TRUE(NeverReleased(seam, lpKept));

  HeapFree(hHeap, 0, lpKept);
  HeapFree(hHeap, 0, lpOwn);
}

TEST_P(BothBuilds, ModuleNameIsTheWholeFileNameInABlockOfItsLength) {
  for (HMODULE hModule : {(HMODULE)nullptr, module(), GetModuleHandleW(L"kernel32.dll")}) {
    char szExpected[MAX_PATH];
    wchar_t wszExpected[MAX_PATH];
    DWORD cch = GetModuleFileNameA(hModule, szExpected, MAX_PATH);
    ASSERT_EQ(cch, GetModuleFileNameW(hModule, wszExpected, MAX_PATH));
    char* lpszName = (char*)Call("GetDLLModuleNameA_ZR", {Word(hModule)});
    wchar_t* lpwszName = (wchar_t*)Call("GetDLLModuleNameW_ZR", {Word(hModule)});
    ASSERT_NE(nullptr, lpszName);
    ASSERT_NE(nullptr, lpwszName);
    EXPECT_STREQ(szExpected, lpszName);
    EXPECT_STREQ(wszExpected, lpwszName);
    EXPECT_EQ(cch + 1, HeapSize(GetProcessHeap(), 0, lpszName));
    EXPECT_EQ(2 * cch + 2, HeapSize(GetProcessHeap(), 0, lpwszName));
    HeapFree(GetProcessHeap(), 0, lpszName);
    HeapFree(GetProcessHeap(), 0, lpwszName);
  }
}

TEST_P(BothBuilds, ModuleNameOfAnUnknownModuleIsNullWithThePlatformsCode) {
  char szBuf[MAX_PATH];
  SetLastError(0xdeadbeef);
  ASSERT_EQ(0u, GetModuleFileNameA((HMODULE)0x12340000, szBuf, MAX_PATH));
  DWORD dwPlatform = GetLastError();
  for (const char* lpszRoutine : {"GetDLLModuleNameA_ZR", "GetDLLModuleNameW_ZR"}) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0u, Call(lpszRoutine, {0x12340000})) << lpszRoutine;
    EXPECT_EQ(dwPlatform, GetLastError()) << lpszRoutine;
  }
}

// A module whose path does not fit 260 characters: the name comes back cut at 260 characters
// and terminated, although GetModuleFileName here leaves the cut name unterminated.
TEST_P(BothBuilds, ModuleNameLongerThanMaxPathComesBackCutAndTerminated) {
  TempFolder folder(300);
  ASSERT_TRUE(folder.ok());
  std::wstring copy = folder.CopyIn(L"Basekit.dll", L"long_copy.dll");
  ASSERT_FALSE(copy.empty());
  HMODULE hLong = LoadLibraryW((L"\\\\?\\" + copy).c_str());
  ASSERT_NE(nullptr, hLong) << GetLastError();
  char* lpszName = (char*)Call("GetDLLModuleNameA_ZR", {Word(hLong)});
  wchar_t* lpwszName = (wchar_t*)Call("GetDLLModuleNameW_ZR", {Word(hLong)});
  ASSERT_NE(nullptr, lpszName);
  ASSERT_NE(nullptr, lpwszName);
  EXPECT_EQ(261u, HeapSize(GetProcessHeap(), 0, lpszName));
  EXPECT_EQ(522u, HeapSize(GetProcessHeap(), 0, lpwszName));
  EXPECT_EQ(0, lpszName[260]);
  EXPECT_EQ(0, lpwszName[260]);
  std::wstring expected = copy.substr(0, 260);
  EXPECT_EQ(testkit::Narrow(expected), std::string(lpszName, strnlen(lpszName, 261)));
  EXPECT_EQ(expected, std::wstring(lpwszName, wcsnlen(lpwszName, 261)));
  HeapFree(GetProcessHeap(), 0, lpszName);
  HeapFree(GetProcessHeap(), 0, lpwszName);
  FreeLibrary(hLong);
}

// ---- Current directory --------------------------------------------------------------------

TEST_P(BothBuilds, CurrentDirectoryInEveryBackslashMode) {
  CurrentDirectoryKeeper keeper;
  wchar_t wszTemp[MAX_PATH];
  GetTempPathW(MAX_PATH, wszTemp);
  std::wstring work = std::wstring(wszTemp) + L"basekit_cwd";
  CreateDirectoryW(work.c_str(), nullptr);
  std::wstring root = work.substr(0, 3);  // the drive root, e.g. C:\ .
  struct {
    std::wstring dir;
    int iMode;
    std::wstring expected;
  } cases[] = {
      {work, 2, work},         {work, 1, work + L"\\"}, {work, 0, work + L"\\"},
      {work, 7, work + L"\\"}, {work, -1, work + L"\\"}, {root, 2, root},
      {root, 1, root},         {root, 7, root},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(SetCurrentDirectoryW(c.dir.c_str()));
    std::string note = testkit::Narrow(c.dir) + " mode " + std::to_string(c.iMode);
    char* lpszDir = (char*)Call("GetCWDA_P6C", {Word(c.iMode)});
    wchar_t* lpwszDir = (wchar_t*)Call("GetCWDW_P6C", {Word(c.iMode)});
    EXPECT_EQ(testkit::Narrow(c.expected), lpszDir) << note;
    EXPECT_EQ(c.expected, lpwszDir) << note;
    // Trimmed to the directory and one or two characters (the second for the backslash).
    SIZE_T cchBlock = c.dir.size() + (c.iMode == 2 ? 1 : 2);
    EXPECT_EQ(cchBlock, HeapSize(GetProcessHeap(), 0, lpszDir)) << note;
    EXPECT_EQ(2 * cchBlock, HeapSize(GetProcessHeap(), 0, lpwszDir)) << note;
    HeapFree(GetProcessHeap(), 0, lpszDir);
    HeapFree(GetProcessHeap(), 0, lpwszDir);
  }
  SetCurrentDirectoryW(root.c_str());
  RemoveDirectoryW(work.c_str());
}

// Directories of 258 and 259 characters: the backslash goes on only while it and the
// terminator fit the first buffer of 260 characters; a 259-character directory comes back
// whole and terminated, without one, whatever the mode.
TEST_P(BothBuilds, CurrentDirectoryAtTheEdgeOfMaxPath) {
  TempFolder base;
  ASSERT_TRUE(base.ok());
  CurrentDirectoryKeeper keeper;
  for (size_t cchDir : {258u, 259u}) {
    ASSERT_LT(base.path().size() + 1, cchDir);
    std::wstring dir = base.path() + L"\\" + std::wstring(cchDir - base.path().size() - 1, L'e');
    ASSERT_EQ(cchDir, dir.size());
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr)) << GetLastError();
    ASSERT_TRUE(SetCurrentDirectoryW(dir.c_str())) << GetLastError();
    std::wstring expected = cchDir == 258 ? dir + L"\\" : dir;
    for (int iMode : {1, 0}) {
      SCOPED_TRACE(std::to_string(cchDir) + " characters, mode " + std::to_string(iMode));
      char* lpszDir = (char*)Call("GetCWDA_P6C", {Word(iMode)});
      wchar_t* lpwszDir = (wchar_t*)Call("GetCWDW_P6C", {Word(iMode)});
      ASSERT_NE(nullptr, lpszDir);
      ASSERT_NE(nullptr, lpwszDir);
      SIZE_T cbA = HeapSize(GetProcessHeap(), 0, lpszDir);
      SIZE_T cbW = HeapSize(GetProcessHeap(), 0, lpwszDir);
      EXPECT_LT(strnlen(lpszDir, cbA), cbA) << "terminated inside its block";
      EXPECT_LT(wcsnlen(lpwszDir, cbW / 2), cbW / 2) << "terminated inside its block";
      EXPECT_EQ(testkit::Narrow(expected), lpszDir);
      EXPECT_EQ(expected, lpwszDir);
      EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
      HeapFree(GetProcessHeap(), 0, lpszDir);
      HeapFree(GetProcessHeap(), 0, lpwszDir);
    }
    SetCurrentDirectoryW(base.path().c_str());
    RemoveDirectoryW(dir.c_str());
  }
}

// A current directory longer than 260 characters: the wide form returns it whole through the
// enlarged buffer. The ANSI form returns it whole where GetCurrentDirectoryA can report it,
// and the constant empty string with the platform's code where it reports 0.
TEST_P(BothBuilds, CurrentDirectoryLongerThanMaxPath) {
  TempFolder folder(300);
  ASSERT_TRUE(folder.ok());
  CurrentDirectoryKeeper keeper;  // restores the directory before the folder goes
  ASSERT_TRUE(SetCurrentDirectoryW(folder.prefixed().c_str())) << GetLastError();
  std::vector<wchar_t> actual(2000);
  DWORD cchActual = GetCurrentDirectoryW(2000, actual.data());
  ASSERT_GT(cchActual, 260u);
  std::wstring dir(actual.data(), cchActual);

  for (int iMode : {2, 1}) {
    wchar_t* lpwszDir = (wchar_t*)Call("GetCWDW_P6C", {Word(iMode)});
    EXPECT_EQ(dir, lpwszDir) << "no backslash fits past 260 characters, mode " << iMode;
    EXPECT_EQ(2 * (dir.size() + (iMode == 2 ? 1 : 2)), HeapSize(GetProcessHeap(), 0, lpwszDir));
    HeapFree(GetProcessHeap(), 0, lpwszDir);
  }

  SetLastError(0xdeadbeef);
  DWORD cchAnsi = GetCurrentDirectoryA(0, nullptr);
  DWORD dwAnsiError = GetLastError();
  SetLastError(0xdeadbeef);
  char* lpszDir = (char*)Call("GetCWDA_P6C", {2});
  if (cchAnsi == 0) {
    EXPECT_EQ((char*)Call("CopyStringToNewBufA_P6C", {0}), lpszDir) << "the constant empty string";
    SetLastError(0xdeadbeef);
    Call("GetCWDA_P6C", {2});
    EXPECT_EQ(dwAnsiError, GetLastError());
  } else {
    EXPECT_EQ(testkit::Narrow(dir), lpszDir);
    HeapFree(GetProcessHeap(), 0, lpszDir);
  }
}

// ---- String copies ------------------------------------------------------------------------

TEST_P(BothBuilds, CopiesAreExactlyOneCharacterLongerThanTheSource) {
  char* lpszCopy = (char*)Call("CopyStringToNewBufA_P6C", {Word("abc")});
  wchar_t* lpwszCopy = (wchar_t*)Call("CopyStringToNewBufW_P6C", {Word(L"abc")});
  ASSERT_EQ(4u, HeapSize(GetProcessHeap(), 0, lpszCopy));
  ASSERT_EQ(8u, HeapSize(GetProcessHeap(), 0, lpwszCopy));
  EXPECT_EQ(0, memcmp("abc", lpszCopy, 4));
  EXPECT_EQ(0, memcmp(L"abc", lpwszCopy, 8));
  HeapFree(GetProcessHeap(), 0, lpszCopy);
  HeapFree(GetProcessHeap(), 0, lpwszCopy);
}

TEST_P(BothBuilds, FailedCopiesReturnTheOneConstantEmptyString) {
  struct {
    const char* lpszRoutine;
    size_t cbChar;
  } routines[] = {{"CopyStringToNewBufA_P6C", 1}, {"CopyStringToNewBufW_P6C", 2}};
  for (const auto& r : routines) {
    const char* lpszRoutine = r.lpszRoutine;
    SetLastError(0xdeadbeef);
    uint32_t uNull = Call(lpszRoutine, {0});
    EXPECT_EQ(BASEKIT_E_NULL_SOURCE, GetLastError()) << lpszRoutine;
    SetLastError(0xdeadbeef);
    uint32_t uEmpty = Call(lpszRoutine, {Word(L"")});  // empty in both character sizes
    EXPECT_EQ(BASEKIT_E_EMPTY_SOURCE, GetLastError()) << lpszRoutine;
    ASSERT_NE(0u, uNull);
    EXPECT_EQ(uNull, uEmpty) << lpszRoutine;
    EXPECT_EQ(0, memcmp(L"", (const void*)uNull, r.cbChar)) << lpszRoutine;
    testkit::ProvokedHeapWarnings warnings(testkit::HeapWarning::BadPointer);
    EXPECT_FALSE(Call("IsBufFromHeap_ZR", {uNull, 0})) << lpszRoutine;
    // Never written: a caller who tries faults instead of changing it for every later call.
    testkit::Page page = testkit::QueryPage((const void*)uNull);
    EXPECT_TRUE(page.readOnly()) << lpszRoutine << ": protection 0x" << std::hex << page.protect;
    EXPECT_EQ((const void*)module(), page.allocationBase) << lpszRoutine << " outside the image";
  }
}

// ---- Data-only modules and the OS version -------------------------------------------------

TEST_P(BothBuilds, DataOnlyLoadMapsResourcesAndPassesFailuresThrough) {
  // A copy of a DLL that is not loaded: a module already loaded would come back as itself.
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  std::wstring file = folder.CopyIn(L"Basekit.dll", L"data_only.dll");
  ASSERT_FALSE(file.empty());
  std::string narrowFile = testkit::Narrow(file);
  HMODULE hA = (HMODULE)Call("DllLoadAsDataA_ZR", {Word(narrowFile.c_str())});
  HMODULE hW = (HMODULE)Call("DllLoadAsDataW_ZR", {Word(file.c_str())});
  for (HMODULE h : {hA, hW}) {
    ASSERT_NE(nullptr, h);
    EXPECT_NE(nullptr, FindResourceW(h, MAKEINTRESOURCEW(VS_VERSION_INFO), (LPCWSTR)RT_VERSION));
    EXPECT_EQ(nullptr, GetProcAddress(h, "LeakTest_ZR")) << "mapped as code";
    EXPECT_TRUE(FreeLibrary(h));
  }

  SetLastError(0xdeadbeef);
  ASSERT_EQ(nullptr, LoadLibraryExW(L"no_such_module.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE));
  DWORD dwPlatform = GetLastError();
  SetLastError(0xdeadbeef);
  EXPECT_EQ(0u, Call("DllLoadAsDataA_ZR", {Word("no_such_module.dll")}));
  EXPECT_EQ(dwPlatform, GetLastError());
  SetLastError(0xdeadbeef);
  EXPECT_EQ(0u, Call("DllLoadAsDataW_ZR", {Word(L"no_such_module.dll")}));
  EXPECT_EQ(dwPlatform, GetLastError());
}

TEST_P(BothBuilds, OsVersionClearsTheRecordAndFillsItThroughRtlGetVersion) {
  typedef LONG(WINAPI * RtlGetVersionFn)(OSVERSIONINFOEXW*);
  RtlGetVersionFn pfnRtlGetVersion =
      (RtlGetVersionFn)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
  ASSERT_NE(nullptr, pfnRtlGetVersion);
  OSVERSIONINFOEXW expected;
  memset(&expected, 0, sizeof expected);
  expected.dwOSVersionInfoSize = sizeof expected;
  ASSERT_EQ(0, pfnRtlGetVersion(&expected));

  EXPECT_EQ(Fn("GetOsVersionInfo", 1), Fn("_GetOsVersionInfo@4", 1));
  for (const char* lpszName : {"GetOsVersionInfo", "_GetOsVersionInfo@4"}) {
    OSVERSIONINFOEXW record;
    memset(&record, 0xCC, sizeof record);
    EXPECT_EQ((uint32_t)TRUE, Call(lpszName, {Word(&record)})) << lpszName;
    EXPECT_EQ(284u, record.dwOSVersionInfoSize);
    EXPECT_NE(0u, record.dwMajorVersion);
    EXPECT_EQ(0, memcmp(&expected, &record, sizeof record)) << "garbage left in the record";
  }
}

TEST_P(BothBuilds, OsVersionRefusesANullRecord) {
  for (const char* lpszName : {"GetOsVersionInfo", "_GetOsVersionInfo@4"}) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ((uint32_t)FALSE, Call(lpszName, {0})) << lpszName;
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError()) << lpszName;
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, BothBuilds, ::testing::Values(kNewer, kOlder), BuildName);

}  // namespace
}  // namespace basekit_tests
