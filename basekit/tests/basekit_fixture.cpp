#include "basekit_fixture.h"

namespace basekit_tests {

const Build kNewer = {L"Basekit32.dll", true};
const Build kOlder = {L"Basekit.dll", false};

std::string BuildName(const ::testing::TestParamInfo<Build>& info) {
  return info.param.fNewer ? "Basekit32" : "Basekit";
}

bool BuildTest::Load(const Build& build) {
  m_build = build;
  m_hModule = LoadLibraryW(testkit::BinFile(build.lpwszFile).c_str());
  return m_hModule != nullptr;
}

void BuildTest::Unload() {
  if (m_hModule) FreeLibrary(m_hModule);
  m_hModule = nullptr;
}

static bool IsOsVersionName(const std::string& routine) {
  return routine == "GetOsVersionInfo" || routine == "_GetOsVersionInfo@4";
}

// With two arguments, LeakTest_ZR becomes _LeakTest_ZR@8 in the newer build and stays as it is in
// the older. Null means there is no such export.
const void* BuildTest::Fn(const std::string& routine, size_t nArgs) const {
  std::string name = routine;
  if (m_build.fNewer && routine[0] != '_' && !IsOsVersionName(routine))
    name = "_" + routine + "@" + std::to_string(4 * nArgs);
  return (const void*)GetProcAddress(m_hModule, name.c_str());
}

uint32_t BuildTest::CallWords(const std::string& routine, const std::vector<uint32_t>& args) const {
  const void* pfn = Fn(routine, args.size());
  EXPECT_NE(nullptr, pfn) << routine;
  // A nonzero marker, so a missing export can't pass for a routine's null or zero result.
  if (pfn == nullptr) return 0xbadbad;
  std::vector<uint32_t> words(args);
  int32_t cbCalleeCleans = (int32_t)(4 * args.size());
  // For two arguments this is 8 in the newer build and 0 in the older; for the OS-version routine
  // it is 4 in both.
  int32_t cbExpected = (m_build.fNewer || IsOsVersionName(routine)) ? cbCalleeCleans : 0;
  testkit::CallResult result{};
  switch (words.size()) {
    case 0: result = testkit::CallMeasuringStack(pfn, {}); break;
    case 1: result = testkit::CallMeasuringStack(pfn, {words[0]}); break;
    case 2: result = testkit::CallMeasuringStack(pfn, {words[0], words[1]}); break;
    case 3: result = testkit::CallMeasuringStack(pfn, {words[0], words[1], words[2]}); break;
    default: ADD_FAILURE() << "no routine takes " << words.size() << " arguments"; return 0;
  }
  // Tests read the routine's last error after the call, so it is kept across the check, which may
  // change it.
  DWORD dwLastError = GetLastError();
  EXPECT_EQ(cbExpected, result.bytesRemoved) << routine << " cleans the stack wrongly";
  SetLastError(dwLastError);
  return result.eax;
}

uint32_t BuildTest::Call(const std::string& routine, std::initializer_list<uint32_t> args) const {
  return CallWords(routine, std::vector<uint32_t>(args));
}

::testing::AssertionResult ReleasedOnce(const testkit::ReleaseSeam& seam, HANDLE hHeap,
                                        const void* lpBlock) {
  // The count catches both no release and a double one.
  size_t cCalls = 0;
  for (const testkit::Release& r : seam.Releases()) {
    if (r.lpBlock != lpBlock) continue;
    ++cCalls;
    if (r.hHeap != hHeap) return ::testing::AssertionFailure() << "released on heap " << r.hHeap;
    if (!r.fReleased) return ::testing::AssertionFailure() << "the heap refused the release";
  }
  if (cCalls != 1) return ::testing::AssertionFailure() << cCalls << " HeapFree calls";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult NeverReleased(const testkit::ReleaseSeam& seam, const void* lpBlock) {
  for (const testkit::Release& r : seam.Releases())
    if (r.lpBlock == lpBlock) return ::testing::AssertionFailure() << "HeapFree was called on it";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AccessViolationReachesTheCaller(SEH_GUARD_BODY pfnBody, void* lpArgs) {
  void* lpHead = SehGuardChainHead();
  ULONG_PTR uResult = 0xbad;
  DWORD dwCode = 0;
  if (!SehGuardCall(pfnBody, lpArgs, nullptr, nullptr, &uResult, &dwCode))
    return ::testing::AssertionFailure() << "returned " << uResult << " although it raised";
  if (lpHead != SehGuardChainHead()) return ::testing::AssertionFailure() << "handler chain changed";
  if (dwCode != (DWORD)STATUS_ACCESS_VIOLATION)
    return ::testing::AssertionFailure() << "exception " << std::hex << dwCode << " reached the caller";
  return ::testing::AssertionSuccess();
}

// The cast must match the build's convention, or the stack pointer is off after the call.
ULONG_PTR __cdecl CallRelease(void* lpArgs) {
  ReleaseCall* lpCall = (ReleaseCall*)lpArgs;
  if (lpCall->fNewer)
    return ((DWORD(__stdcall*)(uint32_t))lpCall->pfnRelease)(lpCall->uBlock);
  return ((DWORD(__cdecl*)(uint32_t))lpCall->pfnRelease)(lpCall->uBlock);
}

// A vectored handler gets no argument of its own, so the code is shared here: only one renamer may
// be alive at a time.
static DWORD s_dwRenamedCode;

static LONG CALLBACK RenameHandler(EXCEPTION_POINTERS* lpPointers) {
  if (lpPointers->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION)
    lpPointers->ExceptionRecord->ExceptionCode = s_dwRenamedCode;
  // The search goes on with the record changed in place, so frame-based handlers see the new code.
  return EXCEPTION_CONTINUE_SEARCH;
}

RenameAccessViolations::RenameAccessViolations(DWORD dwNewCode) {
  // Set before the handler is registered, which may run from then on.
  s_dwRenamedCode = dwNewCode;
  m_hHandler = AddVectoredExceptionHandler(1, RenameHandler);
}

RenameAccessViolations::~RenameAccessViolations() { RemoveVectoredExceptionHandler(m_hHandler); }

CurrentDirectoryKeeper::CurrentDirectoryKeeper() {
  std::vector<wchar_t> buf(4000);
  DWORD cch = GetCurrentDirectoryW((DWORD)buf.size(), buf.data());
  m_dir.assign(buf.data(), cch);
}

CurrentDirectoryKeeper::~CurrentDirectoryKeeper() { SetCurrentDirectoryW(m_dir.c_str()); }

}  // namespace basekit_tests
