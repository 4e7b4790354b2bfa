// Bytefence.dll, through its export table: each routine fetched with GetProcAddress.
#include "bytefence.h"
#include "testkit/front_end_blocks.h"
#include "testkit/heap_warnings.h"
#include "testkit/release_seam.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

using CopyA = decltype(&BytefenceTcharsA_ZR);
using CopyW = decltype(&BytefenceTcharsW_ZR);

// A routine fetched from the export table, as its own type.
template <typename Fn>
Fn As(FARPROC pfn) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(pfn));
}

const DWORD kUnwritten = 0xcccccccc;  // a new-length variable the call must not have touched

class Bytefence : public ::testing::Test {
 protected:
  void SetUp() override {
    m_hModule = LoadLibraryW(testkit::BinFile(L"Bytefence.dll").c_str());
    ASSERT_NE(nullptr, m_hModule) << "LoadLibrary error " << GetLastError();
    m_pfnA = As<CopyA>(GetProcAddress(m_hModule, "BytefenceTcharsA_ZR"));
    m_pfnW = As<CopyW>(GetProcAddress(m_hModule, "BytefenceTcharsW_ZR"));
    ASSERT_NE(nullptr, m_pfnA);
    ASSERT_NE(nullptr, m_pfnW);
    m_hHeap = GetProcessHeap();
  }
  void TearDown() override {
    if (m_hModule) FreeLibrary(m_hModule);
  }
  // A zeroed default-heap block of cb bytes, optionally filled with a marker byte.
  BYTE* NewBlock(SIZE_T cb, BYTE fill = 0) {
    BYTE* p = (BYTE*)HeapAlloc(m_hHeap, HEAP_ZERO_MEMORY, cb);
    if (p && fill) memset(p, fill, cb);
    return p;
  }

  HMODULE m_hModule = nullptr;
  CopyA m_pfnA = nullptr;
  CopyW m_pfnW = nullptr;
  HANDLE m_hHeap = nullptr;
};

TEST(BytefenceFile, ExportsExactlyTheTwoRoutinesFromOrdinalTwo) {
  std::vector<testkit::Export> expected = {{2, "BytefenceTcharsA_ZR"}, {3, "BytefenceTcharsW_ZR"}};
  EXPECT_EQ(expected, testkit::ReadExports(testkit::BinFile(L"Bytefence.dll")));
}

// Stand-alone: no DLL of the system, nothing beyond the platform's own.
TEST(BytefenceFile, ImportsOnlyPlatformDlls) {
  std::vector<std::string> dlls;
  for (const testkit::Import& import : testkit::ReadImports(testkit::BinFile(L"Bytefence.dll"))) {
    std::string dll = import.dll;
    for (char& ch : dll) ch = (char)toupper((unsigned char)ch);
    if (std::find(dlls.begin(), dlls.end(), dll) == dlls.end()) dlls.push_back(dll);
  }
  std::sort(dlls.begin(), dlls.end());
  EXPECT_EQ((std::vector<std::string>{"KERNEL32.DLL", "MSVCRT.DLL"}), dlls);
}

TEST_F(Bytefence, OrdinalsNameTheSameRoutines) {
  EXPECT_EQ(m_pfnA, As<CopyA>(GetProcAddress(m_hModule, MAKEINTRESOURCEA(2))));
  EXPECT_EQ(m_pfnW, As<CopyW>(GetProcAddress(m_hModule, MAKEINTRESOURCEA(3))));
}

TEST_F(Bytefence, BothFormsLeaveTheStackToTheCaller) {
  BYTE* pBlock = NewBlock(16);
  ASSERT_NE(nullptr, pBlock);
  static const wchar_t wszSource[] = L"ab";
  DWORD dwLength = 0;
  auto a = testkit::CallMeasuringStack((const void*)m_pfnA,
      {testkit::Word(pBlock), testkit::Word("xy"), 1, 0, testkit::Word(&dwLength)});
  EXPECT_EQ(testkit::Word(pBlock), a.eax);
  EXPECT_EQ(0, a.bytesRemoved);
  EXPECT_EQ(3u, dwLength);
  auto w = testkit::CallMeasuringStack((const void*)m_pfnW,
      {testkit::Word(pBlock), testkit::Word(wszSource), 2, 0, testkit::Word(&dwLength)});
  EXPECT_EQ(testkit::Word(pBlock), w.eax);
  EXPECT_EQ(0, w.bytesRemoved);
  EXPECT_EQ(4u, dwLength);
  HeapFree(m_hHeap, 0, (LPVOID)(uintptr_t)w.eax);
}

// Narrow copies into a 10-byte block. Bytes outside the copied run must keep the fill.
struct NarrowCase {
  const char* lpszName;
  BYTE bFill;              // 0: a zeroed block
  const char* lpSource;
  DWORD cchSourceBytes;    // bytes of lpSource that matter (it may hold a NUL)
  DWORD dwPosition;
  DWORD dwCount;
  SIZE_T cbExpectedSize;   // HeapSize afterwards
  DWORD dwExpectedLength;
};

const NarrowCase kNarrowCases[] = {
    {"whole source at 0 fits", 0, "abc", 3, 0, 0, 10, 3},
    {"at 8 grows to exactly 12", 0, "abc", 3, 8, 0, 12, 11},
    {"run and room end exactly at the block's end", 0, "abc", 3, 6, 0, 10, 9},
    {"one byte short grows by one", 0, "abc", 3, 7, 0, 11, 10},
    {"explicit count copies a prefix", '#', "abcdef", 3, 2, 3, 10, 5},
    {"explicit count copies past a NUL", '#', "ab\0cd", 5, 1, 5, 10, 6},
    {"no terminator written behind the run", '#', "abc", 3, 0, 0, 10, 3},
};

TEST_F(Bytefence, NarrowCopies) {
  for (const NarrowCase& c : kNarrowCases) {
    SCOPED_TRACE(c.lpszName);
    BYTE* pBlock = NewBlock(10, c.bFill);
    ASSERT_NE(nullptr, pBlock);
    DWORD dwLength = kUnwritten;
    SetLastError(0xdeadbeef);
    LPSTR pResult = m_pfnA((LPSTR)pBlock, c.lpSource, c.dwPosition, c.dwCount, &dwLength);
    ASSERT_NE(nullptr, pResult) << "last error " << GetLastError();
    EXPECT_EQ(c.dwExpectedLength, dwLength);
    SIZE_T cbSize = HeapSize(m_hHeap, 0, pResult);
    EXPECT_EQ(c.cbExpectedSize, cbSize);
    if (c.cbExpectedSize == 10) {
      EXPECT_EQ((LPSTR)pBlock, pResult) << "moved without need";
    }

    DWORD cchRun = c.dwCount ? c.dwCount : (DWORD)strlen(c.lpSource);
    for (SIZE_T i = 0; i < cbSize; ++i) {
      BYTE bExpected = (i < 10) ? c.bFill : 0;  // grown bytes are zero
      if (i >= c.dwPosition && i < c.dwPosition + cchRun) bExpected = (BYTE)c.lpSource[i - c.dwPosition];
      EXPECT_EQ(bExpected, (BYTE)pResult[i]) << "byte " << i;
    }
    HeapFree(m_hHeap, 0, pResult);
  }
}

TEST_F(Bytefence, WideCopyAddressesCharacters) {
  BYTE* pBlock = NewBlock(10);
  ASSERT_NE(nullptr, pBlock);
  DWORD dwLength = kUnwritten;
  LPWSTR pResult = m_pfnW((LPWSTR)pBlock, L"xyz", 3, 2, &dwLength);
  ASSERT_NE(nullptr, pResult);
  EXPECT_EQ(5u, dwLength);
  ASSERT_EQ(12u, HeapSize(m_hHeap, 0, pResult));
  const BYTE kExpected[12] = {0, 0, 0, 0, 0, 0, 'x', 0, 'y', 0, 0, 0};
  EXPECT_EQ(0, memcmp(kExpected, pResult, sizeof(kExpected)));
  HeapFree(m_hHeap, 0, pResult);

  // Count 0 takes wcslen, not a byte count.
  pBlock = NewBlock(32);
  pResult = m_pfnW((LPWSTR)pBlock, L"hello", 1, 0, &dwLength);
  ASSERT_EQ((LPWSTR)pBlock, pResult);
  EXPECT_EQ(6u, dwLength);
  EXPECT_EQ(std::wstring(L"\0hello\0", 7), std::wstring(pResult, 7));
  HeapFree(m_hHeap, 0, pResult);
}

// Runs of every length from one byte to well past the short-run copy, at aligned and odd
// positions, land exactly where they belong and touch nothing around them.
TEST_F(Bytefence, RunsOfEveryLengthLandExactly) {
  const size_t kBlock = 256;
  std::string source;
  for (int i = 0; i < 120; ++i) source.push_back((char)('!' + i % 90));
  std::wstring wideSource(source.begin(), source.end());
  for (bool bWide : {false, true}) {
    size_t cbChar = bWide ? 2 : 1;
    for (DWORD dwPosition : {0u, 1u, 3u}) {
      for (DWORD dwCount = 1; dwCount * cbChar <= 110; ++dwCount) {
        BYTE* pBlock = NewBlock(kBlock, '#');
        ASSERT_NE(nullptr, pBlock);
        std::string expected((char*)pBlock, kBlock);
        const void* lpSource = bWide ? (const void*)wideSource.c_str() : (const void*)source.c_str();
        memcpy(&expected[dwPosition * cbChar], lpSource, dwCount * cbChar);
        DWORD dwLength = kUnwritten;
        void* pResult = bWide
            ? (void*)m_pfnW((LPWSTR)pBlock, (LPCWSTR)lpSource, dwPosition, dwCount, &dwLength)
            : (void*)m_pfnA((LPSTR)pBlock, (LPCSTR)lpSource, dwPosition, dwCount, &dwLength);
        ASSERT_EQ((void*)pBlock, pResult) << (bWide ? "W" : "A") << " count " << dwCount;
        EXPECT_EQ(dwPosition + dwCount, dwLength);
        EXPECT_EQ(expected, std::string((char*)pBlock, kBlock))
            << (bWide ? "W" : "A") << " position " << dwPosition << " count " << dwCount;
        HeapFree(m_hHeap, 0, pBlock);
      }
    }
  }
}

// Every refusal, in both forms where it applies.
struct FailureCase {
  const char* lpszName;
  bool bWide;
  enum { kHeapBlock, kNullDest, kStaticDest, kUnmappedDest } dest;
  const void* lpSource;
  DWORD dwPosition;
  DWORD dwCount;
  bool bReturnsDest;       // the null-source case hands the destination back
  DWORD dwExpectedError;   // 0: as the heap left it (not checked)
  DWORD dwExpectedLength;  // kUnwritten: must not be stored
};

char g_szStatic[16];

const FailureCase kFailures[] = {
    {"A null destination", false, FailureCase::kNullDest, "abc", 0, 0, false, BYTEFENCE_E_NULL_DEST, kUnwritten},
    {"W null destination", true, FailureCase::kNullDest, L"abc", 0, 0, false, BYTEFENCE_E_NULL_DEST, kUnwritten},
    {"A null source", false, FailureCase::kHeapBlock, nullptr, 0, 3, true, BYTEFENCE_E_NULL_SOURCE, kUnwritten},
    {"W null source", true, FailureCase::kHeapBlock, nullptr, 0, 3, true, BYTEFENCE_E_NULL_SOURCE, kUnwritten},
    {"A nothing to copy", false, FailureCase::kHeapBlock, "", 4, 0, false, BYTEFENCE_E_NOTHING, kUnwritten},
    {"W nothing to copy", true, FailureCase::kHeapBlock, L"", 4, 0, false, BYTEFENCE_E_NOTHING, kUnwritten},
    {"A not a heap block", false, FailureCase::kStaticDest, "abc", 0, 0, false, BYTEFENCE_E_NOT_HEAP, kUnwritten},
    {"W not a heap block", true, FailureCase::kStaticDest, L"abc", 0, 0, false, BYTEFENCE_E_NOT_HEAP, kUnwritten},
    // HeapSize faults on an address where nothing is mapped: a rejection all the same.
    {"A unmapped destination", false, FailureCase::kUnmappedDest, "abc", 0, 0, false, BYTEFENCE_E_NOT_HEAP, kUnwritten},
    {"W unmapped destination", true, FailureCase::kUnmappedDest, L"abc", 0, 0, false, BYTEFENCE_E_NOT_HEAP, kUnwritten},
    // Sizes at the wrap of 32 bits: 2^32 bytes, one byte less and one more (two for the wide
    // form, whose sizes are even). A size that fits is asked of the heap, which cannot give
    // it; one that does not is refused before anything is stored.
    {"A 2^32 - 1 bytes", false, FailureCase::kHeapBlock, "abc", 0xFFFFFFFB, 3, false, 0, 0xFFFFFFFE},
    {"A 2^32 bytes: position + count + 1 wraps to 0", false, FailureCase::kHeapBlock, "abc", 0xFFFFFFFD, 2, false, ERROR_ARITHMETIC_OVERFLOW, kUnwritten},
    {"A 2^32 + 1 bytes: position + count wraps to 0", false, FailureCase::kHeapBlock, "abc", 0xFFFFFFFD, 3, false, ERROR_ARITHMETIC_OVERFLOW, kUnwritten},
    {"A position + count wraps", false, FailureCase::kHeapBlock, "abc", 0xFFFFFFFF, 3, false, ERROR_ARITHMETIC_OVERFLOW, kUnwritten},
    {"W 2^32 - 2 bytes", true, FailureCase::kHeapBlock, L"abc", 0x7FFFFFFB, 3, false, 0, 0x7FFFFFFE},
    {"W 2^32 bytes", true, FailureCase::kHeapBlock, L"abc", 0x7FFFFFFC, 3, false, ERROR_ARITHMETIC_OVERFLOW, kUnwritten},
    {"W 2^32 + 2 bytes: the doubling wraps", true, FailureCase::kHeapBlock, L"abc", 0x7FFFFFFF, 1, false, ERROR_ARITHMETIC_OVERFLOW, kUnwritten},
    {"A enlargement the heap cannot give", false, FailureCase::kHeapBlock, "abc", 0x7FFFFFF0, 3, false, 0, 0x7FFFFFF3},
    {"W enlargement the heap cannot give", true, FailureCase::kHeapBlock, L"abc", 0x3FFFFFF0, 3, false, 0, 0x3FFFFFF3},
};

// An address with nothing mapped behind it: a page reserved, then released again.
BYTE* UnmappedAddress() {
  void* p = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (p != nullptr) VirtualFree(p, 0, MEM_RELEASE);
  return (BYTE*)p + 16;
}

TEST_F(Bytefence, Failures) {
  // Destinations that are no heap block, and enlargements no heap can give.
  testkit::ProvokedHeapWarnings badPointers(testkit::HeapWarning::BadPointer);
  testkit::ProvokedHeapWarnings exhaustion(testkit::HeapWarning::Exhaustion);
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.lpszName);
    BYTE* pBlock = nullptr;
    if (c.dest == FailureCase::kHeapBlock) pBlock = NewBlock(10, 'q');
    if (c.dest == FailureCase::kStaticDest) pBlock = (BYTE*)g_szStatic;
    if (c.dest == FailureCase::kUnmappedDest) pBlock = UnmappedAddress();
    DWORD dwLength = kUnwritten;
    SetLastError(0xdeadbeef);
    void* pResult = c.bWide
        ? (void*)m_pfnW((LPWSTR)pBlock, (LPCWSTR)c.lpSource, c.dwPosition, c.dwCount, &dwLength)
        : (void*)m_pfnA((LPSTR)pBlock, (LPCSTR)c.lpSource, c.dwPosition, c.dwCount, &dwLength);
    DWORD dwError = GetLastError();
    EXPECT_EQ(c.bReturnsDest ? (void*)pBlock : nullptr, pResult);
    if (c.dwExpectedError) {
      EXPECT_EQ(c.dwExpectedError, dwError);
    }
    EXPECT_EQ(c.dwExpectedLength, dwLength);
    if (c.dest == FailureCase::kHeapBlock) {
      // The block passed in survives untouched and is still the caller's.
      EXPECT_EQ(10u, HeapSize(m_hHeap, 0, pBlock));
      EXPECT_EQ(std::string(10, 'q'), std::string((char*)pBlock, 10));
      EXPECT_TRUE(HeapFree(m_hHeap, 0, pBlock));
    }
  }
}

// Another heap's block is refused whichever part of its heap serves it, whether it would fit
// or need enlarging: the default heap must never resize it.
TEST_F(Bytefence, RefusesAnotherHeapsBlock) {
  testkit::ProvokedHeapWarnings badPointers(testkit::HeapWarning::BadPointer);
  testkit::FrontEndBlocks heaps;
  ASSERT_TRUE(heaps.ok());
  HANDLE hPrivate = heaps.hPrivate();
  struct {
    const char* lpszWhat;
    BYTE* pBlock;
  } blocks[] = {{"first small block", (BYTE*)heaps.lpPrivateFirst()},
                {"200th small block", (BYTE*)heaps.lpPrivateLast()},
                {"large block", (BYTE*)heaps.lpPrivateLarge()}};
  for (const auto& b : blocks) {
    memset(b.pBlock, 'p', 40);
    for (bool bWide : {false, true}) {
      for (DWORD dwPosition : {0u, 100u}) {  // fits; needs enlarging (but the large block)
        SCOPED_TRACE(std::string(b.lpszWhat) + (bWide ? " W" : " A") + " position " + std::to_string(dwPosition));
        DWORD dwLength = kUnwritten;
        SetLastError(0xdeadbeef);
        void* pResult = bWide ? (void*)m_pfnW((LPWSTR)b.pBlock, L"abc", dwPosition, 0, &dwLength)
                              : (void*)m_pfnA((LPSTR)b.pBlock, "abc", dwPosition, 0, &dwLength);
        EXPECT_EQ(nullptr, pResult);
        EXPECT_EQ(BYTEFENCE_E_NOT_HEAP, GetLastError());
        EXPECT_EQ(kUnwritten, dwLength);
        EXPECT_TRUE(testkit::IsLiveBlock(hPrivate, b.pBlock));
        EXPECT_EQ(std::string(40, 'p'), std::string((char*)b.pBlock, 40));
      }
    }
  }
  // The default heap's own block, served by its front end, is taken.
  DWORD dwLength = 0;
  EXPECT_EQ(heaps.lpDefaultLast(), m_pfnA((LPSTR)heaps.lpDefaultLast(), "abc", 0, 0, &dwLength));
  EXPECT_EQ(3u, dwLength);
}

}  // namespace
