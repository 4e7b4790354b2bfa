// The structured-exception guard, driven by exceptions raised for real inside its body.
#include "sehkit/seh_guard_kit.h"
#include "testkit/heap_warnings.h"

#include <gtest/gtest.h>

namespace {

const DWORD kUnset = 0xdeadbeef;

ULONG_PTR __cdecl Return42(void*) { return 42; }

// Raises the code the argument points at.
ULONG_PTR __cdecl Raise(void* lpArgs) {
  RaiseException(*(DWORD*)lpArgs, 0, 0, nullptr);
  return 1;
}

BOOL __cdecl OnlyCode(const EXCEPTION_RECORD* lpRecord, void* lpFilterArgs) {
  return lpRecord->ExceptionCode == *(DWORD*)lpFilterArgs;
}

TEST(SehGuard, NormalReturnPassesTheResultAndLeavesTheChain) {
  void* lpHead = SehGuardChainHead();
  ULONG_PTR uResult = 0;
  DWORD dwCode = kUnset;
  EXPECT_FALSE(SehGuardCall(Return42, nullptr, nullptr, nullptr, &uResult, &dwCode));
  EXPECT_EQ(42u, uResult);
  EXPECT_EQ(kUnset, dwCode);
  EXPECT_EQ(lpHead, SehGuardChainHead());
}

TEST(SehGuard, CatchesWhatTheFilterAcceptsAndLeavesTheChain) {
  void* lpHead = SehGuardChainHead();
  struct Case {
    DWORD dwRaised;
    bool fFiltered;
  } cases[] = {{0xE0000001, false}, {ERROR_INVALID_PARAMETER, true}, {0xC0000017, false}};
  for (const Case& c : cases) {
    DWORD dwRaised = c.dwRaised;
    ULONG_PTR uResult = 7;
    DWORD dwCode = kUnset;
    BOOL fCaught = SehGuardCall(Raise, &dwRaised, c.fFiltered ? OnlyCode : nullptr, &dwRaised,
                                &uResult, &dwCode);
    EXPECT_TRUE(fCaught) << std::hex << dwRaised;
    EXPECT_EQ(dwRaised, dwCode);
    EXPECT_EQ(7u, uResult) << "the result is untouched after an exception";
    EXPECT_EQ(lpHead, SehGuardChainHead());
  }
}

TEST(SehGuard, HeapExceptionOfAnImpossibleRequestIsCaught) {
  testkit::ProvokedHeapWarnings warnings(testkit::HeapWarning::Exhaustion);
  ULONG_PTR uResult = 0;
  DWORD dwCode = 0;
  auto pfnAlloc = [](void*) -> ULONG_PTR {
    return (ULONG_PTR)HeapAlloc(GetProcessHeap(), HEAP_GENERATE_EXCEPTIONS | HEAP_ZERO_MEMORY,
                                0x7FFFFFF0);
  };
  EXPECT_TRUE(SehGuardCall(pfnAlloc, nullptr, nullptr, nullptr, &uResult, &dwCode));
  EXPECT_EQ(0xC0000017u, dwCode);  // STATUS_NO_MEMORY
}

// An inner guard that declines passes the exception to the outer one, which unwinds it.
struct Nested {
  DWORD dwRaised;
  DWORD dwInnerAccepts;
  BOOL fInnerCaught;
  void* lpInnerHead;
};

ULONG_PTR __cdecl InnerGuard(void* lpArgs) {
  Nested* lpNested = (Nested*)lpArgs;
  lpNested->lpInnerHead = SehGuardChainHead();
  lpNested->fInnerCaught = SehGuardCall(Raise, &lpNested->dwRaised, OnlyCode,
                                        &lpNested->dwInnerAccepts, nullptr, nullptr);
  return lpNested->lpInnerHead == SehGuardChainHead();
}

TEST(SehGuard, NestedGuardsEachCatchTheirOwn) {
  void* lpHead = SehGuardChainHead();
  // Inner accepts: the outer body returns normally with the chain as it was inside.
  Nested inner = {0xE0000002, 0xE0000002, FALSE, nullptr};
  ULONG_PTR uResult = 0;
  DWORD dwCode = kUnset;
  EXPECT_FALSE(SehGuardCall(InnerGuard, &inner, nullptr, nullptr, &uResult, &dwCode));
  EXPECT_TRUE(inner.fInnerCaught);
  EXPECT_EQ(1u, uResult) << "inner guard left the chain changed";
  EXPECT_NE(lpHead, inner.lpInnerHead) << "the outer record was on the chain inside";
  EXPECT_EQ(lpHead, SehGuardChainHead());

  // Inner declines: the outer guard catches, and the inner body never finished.
  Nested outer = {0xE0000003, 0xE0000002, 2, nullptr};
  uResult = 0;
  EXPECT_TRUE(SehGuardCall(InnerGuard, &outer, nullptr, nullptr, &uResult, &dwCode));
  EXPECT_EQ(0xE0000003u, dwCode);
  EXPECT_EQ(2, outer.fInnerCaught) << "the inner guard returned although it declined";
  EXPECT_EQ(0u, uResult);
  EXPECT_EQ(lpHead, SehGuardChainHead());
}

// Calls a guard entry point with known values in ebx, esi and edi and reports what they, esp
// and ebp held when it returned. The entry's arguments are eight words (SehGuardCall reads
// the first six).
struct RegisterCheck {
  DWORD dwEax, dwEbx, dwEsi, dwEdi;
  DWORD dwEspBefore, dwEspAfter, dwEbpBefore, dwEbpAfter;
};

// Written by the assembly below at fixed addresses (never relative to a moving esp).
RegisterCheck s_check;

RegisterCheck CallWithMarkedRegisters(const void* pfnEntry, const DWORD (&args)[8]) {
  RegisterCheck& c = s_check;
  c = RegisterCheck{};
  asm volatile(
      "movl %%esp, %[espb]\n\t"
      "movl %%ebp, %[ebpb]\n\t"
      "pushl %%ebx\n\t"
      "pushl %%esi\n\t"
      "pushl %%edi\n\t"
      "pushl 28(%[args])\n\t"
      "pushl 24(%[args])\n\t"
      "pushl 20(%[args])\n\t"
      "pushl 16(%[args])\n\t"
      "pushl 12(%[args])\n\t"
      "pushl 8(%[args])\n\t"
      "pushl 4(%[args])\n\t"
      "pushl 0(%[args])\n\t"
      "movl $0x11111111, %%ebx\n\t"
      "movl $0x22222222, %%esi\n\t"
      "movl $0x33333333, %%edi\n\t"
      "call *%[fn]\n\t"
      "addl $32, %%esp\n\t"
      "movl %%ebx, %%ecx\n\t"
      "movl %%esi, %%edx\n\t"
      "movl %%edi, %[edi]\n\t"
      "popl %%edi\n\t"
      "popl %%esi\n\t"
      "popl %%ebx\n\t"
      "movl %%esp, %[espa]\n\t"
      "movl %%ebp, %[ebpa]\n\t"
      : "=a"(s_check.dwEax), "=c"(s_check.dwEbx), "=d"(s_check.dwEsi),
        [edi] "=m"(s_check.dwEdi), [espb] "=m"(s_check.dwEspBefore),
        [espa] "=m"(s_check.dwEspAfter), [ebpb] "=m"(s_check.dwEbpBefore),
        [ebpa] "=m"(s_check.dwEbpAfter)
      : [fn] "a"(pfnEntry), [args] "c"(&args[0])
      : "memory", "cc");
  return c;
}

ULONG_PTR __stdcall RaiseStdcall3(ULONG_PTR dwCode, ULONG_PTR, ULONG_PTR) {
  RaiseException((DWORD)dwCode, 0, 0, nullptr);
  return 1;
}

ULONG_PTR __stdcall Sum3(ULONG_PTR a, ULONG_PTR b, ULONG_PTR c) { return a + b + c; }

TEST(SehGuard, CalleeSavedRegistersSurviveBothEntriesOnBothPaths) {
  DWORD dwRaised = 0xE0000004;
  ULONG_PTR uResult = 0;
  DWORD dwCode = 0;
  struct {
    const char* lpszWhat;
    const void* pfnEntry;
    DWORD args[8];
    DWORD dwEax;
  } cases[] = {
      {"body, exception", (const void*)&SehGuardCall,
       {(DWORD)&Raise, (DWORD)&dwRaised, 0, 0, (DWORD)&uResult, (DWORD)&dwCode, 0, 0}, TRUE},
      {"body, return", (const void*)&SehGuardCall,
       {(DWORD)&Return42, 0, 0, 0, (DWORD)&uResult, (DWORD)&dwCode, 0, 0}, FALSE},
      {"stdcall, exception", (const void*)&SehGuardCallStdcall3WithArgs,
       {(DWORD)&RaiseStdcall3, dwRaised, 0, 0, 0, 0, (DWORD)&uResult, (DWORD)&dwCode}, TRUE},
      {"stdcall, return", (const void*)&SehGuardCallStdcall3WithArgs,
       {(DWORD)&Sum3, 1, 2, 3, 0, 0, (DWORD)&uResult, (DWORD)&dwCode}, FALSE},
  };
  for (const auto& c : cases) {
    uResult = 0;
    dwCode = 0;
    RegisterCheck check = CallWithMarkedRegisters(c.pfnEntry, c.args);
    EXPECT_EQ(c.dwEax, check.dwEax) << c.lpszWhat;
    EXPECT_EQ(0x11111111u, check.dwEbx) << c.lpszWhat;
    EXPECT_EQ(0x22222222u, check.dwEsi) << c.lpszWhat;
    EXPECT_EQ(0x33333333u, check.dwEdi) << c.lpszWhat;
    EXPECT_EQ(check.dwEspBefore, check.dwEspAfter) << c.lpszWhat;
    EXPECT_EQ(check.dwEbpBefore, check.dwEbpAfter) << c.lpszWhat;
    if (c.dwEax)
      EXPECT_EQ(dwRaised, dwCode) << c.lpszWhat;
    else
      EXPECT_EQ(c.pfnEntry == (const void*)&SehGuardCall ? 42u : 6u, uResult) << c.lpszWhat;
  }
}

// The callee-cleans entry as the heap routines use it, with what the compiler sees: a null
// filter (the catch-all frame) or a filter without arguments (the filter's frame). Entries of
// their own, so that they can be driven with marked registers like the entry points above;
// they need so few registers that they keep none of ebx, esi and edi themselves, and what
// those hold afterwards is the guard's doing alone.
ULONG_PTR g_uShortFrameResult;
DWORD g_dwShortFrameCode;

__attribute__((noinline)) BOOL __cdecl CatchAllStdcall3(const void* pfn, ULONG_PTR a1) {
  return SehGuardCallStdcall3(pfn, a1, 2, 3, nullptr, &g_uShortFrameResult,
                              &g_dwShortFrameCode);
}

BOOL __cdecl AcceptsWithoutArguments(const EXCEPTION_RECORD*, void* lpFilterArgs) {
  return lpFilterArgs == nullptr;
}

__attribute__((noinline)) BOOL __cdecl FilterOnlyStdcall3(const void* pfn, ULONG_PTR a1) {
  return SehGuardCallStdcall3(pfn, a1, 2, 3, AcceptsWithoutArguments, &g_uShortFrameResult,
                              &g_dwShortFrameCode);
}

TEST(SehGuard, ShortFramesKeepRegistersAndTheChainOnBothPaths) {
  void* lpHead = SehGuardChainHead();
  DWORD dwRaised = 0xE0000012;
  ULONG_PTR& uResult = g_uShortFrameResult;
  DWORD& dwCode = g_dwShortFrameCode;
  struct {
    const char* lpszWhat;
    const void* pfnEntry;
    DWORD args[8];
    DWORD dwEax;
  } cases[] = {
      {"catch-all, exception", (const void*)&CatchAllStdcall3, {(DWORD)&RaiseStdcall3, dwRaised}, TRUE},
      {"catch-all, return", (const void*)&CatchAllStdcall3, {(DWORD)&Sum3, 1}, FALSE},
      {"filter, exception", (const void*)&FilterOnlyStdcall3, {(DWORD)&RaiseStdcall3, dwRaised}, TRUE},
      {"filter, return", (const void*)&FilterOnlyStdcall3, {(DWORD)&Sum3, 1}, FALSE},
  };
  for (const auto& c : cases) {
    uResult = 0;
    dwCode = 0;
    RegisterCheck check = CallWithMarkedRegisters(c.pfnEntry, c.args);
    EXPECT_EQ(c.dwEax, check.dwEax) << c.lpszWhat;
    EXPECT_EQ(0x11111111u, check.dwEbx) << c.lpszWhat;
    EXPECT_EQ(0x22222222u, check.dwEsi) << c.lpszWhat;
    EXPECT_EQ(0x33333333u, check.dwEdi) << c.lpszWhat;
    EXPECT_EQ(check.dwEspBefore, check.dwEspAfter) << c.lpszWhat;
    EXPECT_EQ(check.dwEbpBefore, check.dwEbpAfter) << c.lpszWhat;
    EXPECT_EQ(c.dwEax ? dwRaised : 0u, dwCode) << c.lpszWhat;
    EXPECT_EQ(c.dwEax ? 0u : 6u, uResult) << c.lpszWhat;
    EXPECT_EQ(lpHead, SehGuardChainHead()) << c.lpszWhat;
  }
}

// pfnBody, run under an outer body guard with no filter, raises dwRaised (its argument) inside
// an inner guard that declines it: the outer guard catches it with its code, stores no
// result, and leaves the chain as it found it.
void ExpectOuterGuardCatches(SEH_GUARD_BODY pfnBody, DWORD dwRaised) {
  void* lpHead = SehGuardChainHead();
  ULONG_PTR uResult = 0;
  DWORD dwCode = kUnset;
  EXPECT_TRUE(SehGuardCall(pfnBody, &dwRaised, nullptr, nullptr, &uResult, &dwCode));
  EXPECT_EQ(dwRaised, dwCode);
  EXPECT_EQ(0u, uResult);
  EXPECT_EQ(lpHead, SehGuardChainHead());
}

// The callee-cleans entry: platform calls directly, the filter as for the body entry, and
// nesting inside a body guard.
TEST(SehGuard, Stdcall3EntryCatchesHeapExceptionsAndFilters) {
  testkit::ProvokedHeapWarnings warnings(testkit::HeapWarning::Exhaustion);
  void* lpHead = SehGuardChainHead();
  ULONG_PTR uResult = 7;
  DWORD dwCode = 0;
  EXPECT_TRUE(SehGuardCallStdcall3((const void*)&HeapAlloc, (ULONG_PTR)GetProcessHeap(),
                                   HEAP_GENERATE_EXCEPTIONS, 0x7FFFFFF0, nullptr, &uResult, &dwCode));
  EXPECT_EQ(0xC0000017u, dwCode);
  EXPECT_EQ(7u, uResult);
  EXPECT_EQ(lpHead, SehGuardChainHead());

  // Accepted by a filter that reads its arguments.
  DWORD dwAccepted = 0xE0000013;
  EXPECT_TRUE(SehGuardCallStdcall3WithArgs((const void*)&RaiseStdcall3, 0xE0000013, 0, 0,
                                           OnlyCode, &dwAccepted, &uResult, &dwCode));
  EXPECT_EQ(0xE0000013u, dwCode);
  EXPECT_EQ(7u, uResult);
  EXPECT_EQ(lpHead, SehGuardChainHead());

  // Declined by the inner callee-cleans guard, caught by the outer body guard.
  ExpectOuterGuardCatches(
      [](void* lpArgs) -> ULONG_PTR {
        DWORD dwAccepted = 0xE0000010;
        SehGuardCallStdcall3WithArgs((const void*)&RaiseStdcall3, *(DWORD*)lpArgs, 0, 0,
                                     OnlyCode, &dwAccepted, nullptr, nullptr);
        return 99;
      },
      0xE0000011);
}

// A filter without arguments, known when the call is compiled (the release routines' form):
// the frame holds the filter alone, and the filter is called with null arguments.
BOOL __cdecl OnlyE0000020(const EXCEPTION_RECORD* lpRecord, void* lpFilterArgs) {
  return lpFilterArgs == nullptr && lpRecord->ExceptionCode == 0xE0000020;
}

TEST(SehGuard, Stdcall3FilterWithoutArgumentsAcceptsAndDeclines) {
  void* lpHead = SehGuardChainHead();
  ULONG_PTR uResult = 7;
  DWORD dwCode = 0;
  EXPECT_TRUE(SehGuardCallStdcall3((const void*)&RaiseStdcall3, 0xE0000020, 0, 0, OnlyE0000020,
                                   &uResult, &dwCode));
  EXPECT_EQ(0xE0000020u, dwCode);
  EXPECT_EQ(7u, uResult);
  EXPECT_EQ(lpHead, SehGuardChainHead());

  EXPECT_FALSE(SehGuardCallStdcall3((const void*)&Sum3, 1, 2, 3, OnlyE0000020, &uResult, &dwCode));
  EXPECT_EQ(6u, uResult);

  // Declined: an outer body guard catches it, and the inner call never returned.
  ExpectOuterGuardCatches(
      [](void* lpArgs) -> ULONG_PTR {
        SehGuardCallStdcall3((const void*)&RaiseStdcall3, *(DWORD*)lpArgs, 0, 0, OnlyE0000020, nullptr,
                             nullptr);
        return 99;
      },
      0xE0000021);
}

extern "C" BOOL __cdecl UnoptimisedStdcall3(const void* pfn, ULONG_PTR a1, ULONG_PTR a2, ULONG_PTR a3,
                                            SEH_GUARD_FILTER pfnFilter, ULONG_PTR* lpResult,
                                            DWORD* lpdwCode);

// Compiled without optimisation, the callee-cleans entry knows nothing of its filter: a null
// one still catches every exception, a filter still decides, and a return passes its result.
TEST(SehGuard, Stdcall3EntryBuiltUnoptimisedCatchesAndFilters) {
  testkit::ProvokedHeapWarnings warnings(testkit::HeapWarning::Exhaustion);
  void* lpHead = SehGuardChainHead();
  ULONG_PTR uResult = 7;
  DWORD dwCode = 0;
  EXPECT_TRUE(UnoptimisedStdcall3((const void*)&HeapAlloc, (ULONG_PTR)GetProcessHeap(),
                                  HEAP_GENERATE_EXCEPTIONS, 0x7FFFFFF0, nullptr, &uResult, &dwCode));
  EXPECT_EQ(0xC0000017u, dwCode);
  EXPECT_EQ(7u, uResult);
  EXPECT_EQ(lpHead, SehGuardChainHead());

  EXPECT_TRUE(UnoptimisedStdcall3((const void*)&RaiseStdcall3, 0xE0000020, 0, 0, OnlyE0000020,
                                  &uResult, &dwCode));
  EXPECT_EQ(0xE0000020u, dwCode);
  EXPECT_FALSE(UnoptimisedStdcall3((const void*)&Sum3, 1, 2, 3, nullptr, &uResult, &dwCode));
  EXPECT_EQ(6u, uResult);
  EXPECT_EQ(lpHead, SehGuardChainHead());
}

// A declined exception reaches a handler below the guard: here an outer guard with no filter.
TEST(SehGuard, DeclinedExceptionReachesTheCallersHandler) {
  struct Args {
    DWORD dwRaised;
    DWORD dwAccepted;
  } args = {0xE0000005, 0xE0000006};
  auto pfnDeclining = [](void* lpArgs) -> ULONG_PTR {
    Args* lpA = (Args*)lpArgs;
    SehGuardCall(Raise, &lpA->dwRaised, OnlyCode, &lpA->dwAccepted, nullptr, nullptr);
    return 99;
  };
  ULONG_PTR uResult = 0;
  DWORD dwCode = kUnset;
  EXPECT_TRUE(SehGuardCall(pfnDeclining, &args, nullptr, nullptr, &uResult, &dwCode));
  EXPECT_EQ(0xE0000005u, dwCode);
  EXPECT_EQ(0u, uResult);
}

}  // namespace
