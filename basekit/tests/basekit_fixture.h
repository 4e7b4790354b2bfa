// What the tests of both builds share: the build under test, calls through its export table
// with the stack cleanup checked on every call, and a few heap and exception helpers.
#pragma once

#include "basekit32.h"  // the library's codes; the routines are reached by GetProcAddress
#include "temp_folder.h"
#include "sehkit/seh_guard_kit.h"
#include "testkit/front_end_blocks.h"
#include "testkit/heap_warnings.h"
#include "testkit/release_seam.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace basekit_tests {

struct Build {
  const wchar_t* lpwszFile;
  bool fNewer;  // Basekit32: callee-cleans, decorated names; Basekit: caller-cleans, plain
};

extern const Build kNewer;
extern const Build kOlder;
std::string BuildName(const ::testing::TestParamInfo<Build>& info);

class BuildTest {
 public:
  bool Load(const Build& build);
  void Unload();
  bool fNewer() const { return m_build.fNewer; }
  HMODULE module() const { return m_hModule; }

  // The export of routine (taking nArgs 32-bit arguments) under this build's name; a name
  // that starts with "_", and GetOsVersionInfo, are taken as they are.
  const void* Fn(const std::string& routine, size_t nArgs) const;
  // Calls the routine with args; checks the bytes it removed from the stack. Returns eax.
  uint32_t Call(const std::string& routine, std::initializer_list<uint32_t> args) const;
  uint32_t CallWords(const std::string& routine, const std::vector<uint32_t>& args) const;

 private:
  Build m_build{};
  HMODULE m_hModule = nullptr;
};

class BothBuilds : public ::testing::TestWithParam<Build>, public BuildTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Load(GetParam())); }
  void TearDown() override { Unload(); }
};

// The build's HeapFree calls on lpBlock, recorded by seam: exactly one, on hHeap, that the
// heap accepted.
::testing::AssertionResult ReleasedOnce(const testkit::ReleaseSeam& seam, HANDLE hHeap,
                                        const void* lpBlock);
// No HeapFree call of the build on lpBlock at all.
::testing::AssertionResult NeverReleased(const testkit::ReleaseSeam& seam, const void* lpBlock);

// Runs pfnBody(lpArgs) under a guard of the test's own: success when an access violation raised
// inside it reached that guard, the body never returned, and the handler chain is as it was.
::testing::AssertionResult AccessViolationReachesTheCaller(SEH_GUARD_BODY pfnBody, void* lpArgs);

// A body for SehGuardCall: calls a release routine of one pointer in the build's convention.
struct ReleaseCall {
  const void* pfnRelease;
  bool fNewer;
  uint32_t uBlock;
};
ULONG_PTR __cdecl CallRelease(void* lpArgs);

// While alive, a vectored handler gives every access violation the code dwNewCode before the
// frame-based handlers see it.
class RenameAccessViolations {
 public:
  explicit RenameAccessViolations(DWORD dwNewCode);
  ~RenameAccessViolations();

 private:
  void* m_hHandler;
};

// Restores the current directory at the end of a test.
class CurrentDirectoryKeeper {
 public:
  CurrentDirectoryKeeper();
  ~CurrentDirectoryKeeper();

 private:
  std::wstring m_dir;
};

}  // namespace basekit_tests
