// The binary-level helpers, checked against code and files whose shape is known.
#include "testkit/testkit.h"

#include <gtest/gtest.h>

namespace {

// Under __stdcall the callee pops its own arguments: three ints of 4 bytes make the 12 expected
// below.
extern "C" __attribute__((noinline)) int __stdcall SumStd(int a, int b, int c) { return a + b + c; }
// Subtraction shows the argument order: 10 - 2 - 3 is 5, while reversed arguments would give 3 - 2
// - 10 = -9.
extern "C" __attribute__((noinline)) int __cdecl SumC(int a, int b, int c) { return a - b - c; }
// A 64-bit result is returned in edx:eax, so for 5 the high half is 5 and the low half 7. The cast
// comes first because shifting a 32-bit int by 32 is undefined.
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
  // A file that cannot be opened must raise an error, not pass as one without exports.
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

}  // namespace
