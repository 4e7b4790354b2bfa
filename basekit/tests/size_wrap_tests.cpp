// Block sizes at the wrap of 32 bits: 2^32 bytes, one byte less and one more (two for the wide
// forms, whose sizes are even), made from lengths the platform answers. The build's own
// imports of the current-directory and module-name calls are patched to give them: a size
// that does not fit must be refused, never wrapped into a small block. (The string copies'
// sizes come from a string in memory, which in a 32-bit process is far too short to reach
// the wrap.)
#include "basekit_fixture.h"

namespace basekit_tests {
namespace {

enum class Routine { CurrentDir, ModuleName };

struct Lie {
  const char* lpszName;
  Routine routine;
  bool fWide;
  DWORD dwLength;  // the length the patched call answers
};

// Sizes: the current directory's enlargement takes the needed size + 2 characters, a module
// name its length + 1. A narrow module name cannot reach 2^32 + 1 bytes: the length itself
// has 32 bits.
const Lie kLies[] = {
    {"current directory A, 2^32 - 1 bytes", Routine::CurrentDir, false, 0xFFFFFFFD},
    {"current directory A, 2^32 bytes", Routine::CurrentDir, false, 0xFFFFFFFE},
    {"current directory A, 2^32 + 1 bytes", Routine::CurrentDir, false, 0xFFFFFFFF},
    {"current directory W, 2^32 - 2 bytes", Routine::CurrentDir, true, 0x7FFFFFFD},
    {"current directory W, 2^32 bytes", Routine::CurrentDir, true, 0x7FFFFFFE},
    {"current directory W, 2^32 + 2 bytes", Routine::CurrentDir, true, 0x7FFFFFFF},
    {"module name A, 2^32 - 1 bytes", Routine::ModuleName, false, 0xFFFFFFFE},
    {"module name A, 2^32 bytes", Routine::ModuleName, false, 0xFFFFFFFF},
    {"module name W, 2^32 - 2 bytes", Routine::ModuleName, true, 0x7FFFFFFE},
    {"module name W, 2^32 bytes", Routine::ModuleName, true, 0x7FFFFFFF},
    {"module name W, 2^32 + 2 bytes", Routine::ModuleName, true, 0x80000000},
};

// What the patched calls answer and what they saw.
DWORD g_dwLength;
int g_cCalls;
bool g_fRoomOverstated;  // a call was told of more characters than its block holds

void NoteRoom(const void* lpBuf, DWORD cchBuf, size_t cbChar) {
  SIZE_T cbBlock = HeapSize(GetProcessHeap(), 0, lpBuf);
  if (cbBlock == (SIZE_T)-1 || cbBlock / cbChar < cchBuf) g_fRoomOverstated = true;
}

// The first call says the directory needs dwLength characters; a second call, made only after
// an enlargement, is checked for room and fails.
template <class Char>
DWORD WINAPI LyingCurrentDirectory(DWORD cchBuf, Char* lpBuf) {
  if (g_cCalls++ == 0) return g_dwLength;
  NoteRoom(lpBuf, cchBuf, sizeof(Char));
  return 0;
}

// A short name, terminated, claimed to be dwLength characters long.
template <class Char>
DWORD WINAPI LyingModuleFileName(HMODULE, Char* lpBuf, DWORD cchBuf) {
  ++g_cCalls;
  NoteRoom(lpBuf, cchBuf, sizeof(Char));
  lpBuf[0] = 'x';
  lpBuf[1] = 0;
  return g_dwLength;
}

struct Patch {
  const char* lpszDll;
  const char* lpszName;
  const void* pfn;
  const char* lpszRoutine;
};

Patch PatchFor(const Lie& lie) {
  switch (lie.routine) {
    case Routine::CurrentDir:
      return lie.fWide ? Patch{"KERNEL32.dll", "GetCurrentDirectoryW",
                               (const void*)&LyingCurrentDirectory<wchar_t>, "GetCWDW_P6C"}
                       : Patch{"KERNEL32.dll", "GetCurrentDirectoryA",
                               (const void*)&LyingCurrentDirectory<char>, "GetCWDA_P6C"};
    default:
      return lie.fWide ? Patch{"KERNEL32.dll", "GetModuleFileNameW",
                               (const void*)&LyingModuleFileName<wchar_t>, "GetDLLModuleNameW_ZR"}
                       : Patch{"KERNEL32.dll", "GetModuleFileNameA",
                               (const void*)&LyingModuleFileName<char>, "GetDLLModuleNameA_ZR"};
  }
}

// Each routine fails as it does for a block the heap cannot give: the current directory with
// the older build's own code or ERROR_NOT_ENOUGH_MEMORY, the module name with
// ERROR_NOT_ENOUGH_MEMORY; no block comes back, and no call is told of room that its block
// does not have.
TEST_P(BothBuilds, SizesAtTheWrapAreRefused) {
  const uint32_t uEmptyA = Call("CopyStringToNewBufA_P6C", {0});
  const uint32_t uEmptyW = Call("CopyStringToNewBufW_P6C", {0});
  for (const Lie& lie : kLies) {
    SCOPED_TRACE(lie.lpszName);
    Patch patch = PatchFor(lie);
    g_dwLength = lie.dwLength;
    g_cCalls = 0;
    g_fRoomOverstated = false;
    uint32_t uResult;
    DWORD dwError;
    {
      testkit::ImportPatch patched(module(), patch.lpszDll, patch.lpszName, patch.pfn);
      ASSERT_TRUE(patched.ok());
      SetLastError(0xdeadbeef);
      // Mode 1 (a trailing backslash) for the directory, the program's own name for the other.
      uResult = Call(patch.lpszRoutine, {lie.routine == Routine::CurrentDir ? 1u : 0u});
      dwError = GetLastError();
    }
    switch (lie.routine) {
      case Routine::CurrentDir:
        EXPECT_EQ(lie.fWide ? uEmptyW : uEmptyA, uResult);
        EXPECT_EQ(fNewer() ? (DWORD)ERROR_NOT_ENOUGH_MEMORY : (DWORD)0x20000001, dwError)
            << std::hex << dwError;
        EXPECT_EQ(1, g_cCalls) << "asked again after a size that cannot be had";
        break;
      case Routine::ModuleName:
        EXPECT_EQ(0u, uResult);
        EXPECT_EQ((DWORD)ERROR_NOT_ENOUGH_MEMORY, dwError) << std::hex << dwError;
        EXPECT_EQ(1, g_cCalls);
        break;
    }
    EXPECT_FALSE(g_fRoomOverstated);
    if (uResult != uEmptyA && uResult != uEmptyW && uResult != 0) HeapFree(GetProcessHeap(), 0, (void*)uResult);
  }
}

}  // namespace
}  // namespace basekit_tests
