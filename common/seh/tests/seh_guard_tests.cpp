// The structured-exception guard, driven by exceptions raised for real inside its body.
#include "seh_guard.h"

#include <gtest/gtest.h>

namespace {

// None of the codes raised below equals this value, so finding it still in dwCode shows that the
// guard stored nothing there.
const DWORD kUnset = 0xdeadbeef;

ULONG_PTR __cdecl Return42(void*) { return 42; }

// Raises the code the argument points at.
ULONG_PTR __cdecl Raise(void* lpArgs) {
  // Flags of 0 make the exception continuable. RaiseException clears bit 28 of the code, so the
  // codes used here leave that bit clear; otherwise the equality checks on the caught code would
  // fail.
  RaiseException(*(DWORD*)lpArgs, 0, 0, nullptr);
  // Runs only if a handler resumes execution here. The guard abandons the body instead, so this 1
  // must not turn up in a result.
  return 1;
}

// lpFilterArgs points at the one accepted code. It is read during dispatch, so the variable must
// stay alive for the whole guarded call.
BOOL __cdecl OnlyCode(const EXCEPTION_RECORD* lpRecord, void* lpFilterArgs) {
  return lpRecord->ExceptionCode == *(DWORD*)lpFilterArgs;
}

TEST(SehGuard, NormalReturnPassesTheResultAndLeavesTheChain) {
  // The head is the address of the newest registration record. Equal values before and after the
  // call mean that the guard took its own record off.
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
    // Neither Raise's return value of 1 nor a cleared result, so a stray store on the exception
    // path would show.
    ULONG_PTR uResult = 7;
    DWORD dwCode = kUnset;
    // dwRaised serves as both the code to raise and the code to accept, so OnlyCode matches in the
    // filtered case; the others take the null filter, which catches everything.
    BOOL fCaught = SehGuardCall(Raise, &dwRaised, c.fFiltered ? OnlyCode : nullptr, &dwRaised,
                                &uResult, &dwCode);
    EXPECT_TRUE(fCaught) << std::hex << dwRaised;
    EXPECT_EQ(dwRaised, dwCode);
    EXPECT_EQ(7u, uResult) << "the result is untouched after an exception";
    EXPECT_EQ(lpHead, SehGuardChainHead());
  }
}

TEST(SehGuard, HeapExceptionOfAnImpossibleRequestIsCaught) {
  ULONG_PTR uResult = 0;
  DWORD dwCode = 0;
  auto pfnAlloc = [](void*) -> ULONG_PTR {
    // The flag makes HeapAlloc raise instead of returning null. The size is just under 2 GB, more
    // than a 32-bit process can find in one block, so the exception starts inside the system's
    // heap code.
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
  // The null result and code pointers make the guard skip both stores. The assignment happens only
  // if the guard returns, which it does not do for a declined exception.
  lpNested->fInnerCaught = SehGuardCall(Raise, &lpNested->dwRaised, OnlyCode,
                                        &lpNested->dwInnerAccepts, nullptr, nullptr);
  // 1 when the inner guard left the chain as it found it; the outer guard hands this back as
  // uResult.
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
  // Cleared because the first half left 1 here, which would hide whether the abandoned body stored
  // a result.
  uResult = 0;
  EXPECT_TRUE(SehGuardCall(InnerGuard, &outer, nullptr, nullptr, &uResult, &dwCode));
  EXPECT_EQ(0xE0000003u, dwCode);
  // The starting 2 is neither TRUE nor FALSE, so it survives only if the assignment in InnerGuard
  // never ran.
  EXPECT_EQ(2, outer.fInnerCaught) << "the inner guard returned although it declined";
  EXPECT_EQ(0u, uResult);
  EXPECT_EQ(lpHead, SehGuardChainHead());
}

// Callee-saved registers hold values across a guarded call that ends in an exception.
TEST(SehGuard, CalleeSavedRegistersSurviveACaughtException) {
  DWORD dwRaised = 0xE0000004;
  DWORD dwEbx, dwEsi, dwEdi, dwEspBefore, dwEspAfter, dwEbpBefore, dwEbpAfter;
  BOOL fCaught;
  // The six arguments are pushed last to first: four zeros for the code, result, filter argument
  // and filter, then the args and the body. The caller removes them, 6 * 4 = 24 bytes. ebx, esi
  // and edi are copied out before the pops, which overwrite the marker values with the saved ones.
  asm volatile(
      "movl %%esp, %[espb]\n\t"
      "movl %%ebp, %[ebpb]\n\t"
      "pushl %%ebx\n\t"
      "pushl %%esi\n\t"
      "pushl %%edi\n\t"
      "movl $0x11111111, %%ebx\n\t"
      "movl $0x22222222, %%esi\n\t"
      "movl $0x33333333, %%edi\n\t"
      "pushl $0\n\t"
      "pushl $0\n\t"
      "pushl $0\n\t"
      "pushl $0\n\t"
      "pushl %[args]\n\t"
      "pushl %[body]\n\t"
      "call _SehGuardCall\n\t"
      "addl $24, %%esp\n\t"
      "movl %%ebx, %%ecx\n\t"
      "movl %%esi, %%edx\n\t"
      "movl %%edi, %[edi]\n\t"
      "popl %%edi\n\t"
      "popl %%esi\n\t"
      "popl %%ebx\n\t"
      "movl %%esp, %[espa]\n\t"
      "movl %%ebp, %[ebpa]\n\t"
      : "=a"(fCaught), "=c"(dwEbx), "=d"(dwEsi), [edi] "=m"(dwEdi), [espb] "=m"(dwEspBefore),
        [espa] "=m"(dwEspAfter), [ebpb] "=m"(dwEbpBefore), [ebpa] "=m"(dwEbpAfter)
      : [body] "r"(&Raise), [args] "r"(&dwRaised)
      : "memory", "cc");
  // Makes sure the registers came back through the resume path after an unwind and not through a
  // normal return.
  EXPECT_TRUE(fCaught);
  EXPECT_EQ(0x11111111u, dwEbx);
  EXPECT_EQ(0x22222222u, dwEsi);
  EXPECT_EQ(0x33333333u, dwEdi);
  EXPECT_EQ(dwEspBefore, dwEspAfter);
  EXPECT_EQ(dwEbpBefore, dwEbpAfter);
}

// A declined exception reaches a handler below the guard: here an outer guard with no filter.
TEST(SehGuard, DeclinedExceptionReachesTheCallersHandler) {
  struct Args {
    DWORD dwRaised;
    DWORD dwAccepted;
  } args = {0xE0000005, 0xE0000006};
  auto pfnDeclining = [](void* lpArgs) -> ULONG_PTR {
    Args* lpA = (Args*)lpArgs;
    // 0xE0000005 is not the accepted 0xE0000006, so the inner handler continues the search and the
    // outer guard's null filter catches. During the outer unwind the inner handler is called again
    // with the unwinding flag and returns before consulting its filter.
    SehGuardCall(Raise, &lpA->dwRaised, OnlyCode, &lpA->dwAccepted, nullptr, nullptr);
    return 99;
  };
  ULONG_PTR uResult = 0;
  DWORD dwCode = kUnset;
  EXPECT_TRUE(SehGuardCall(pfnDeclining, &args, nullptr, nullptr, &uResult, &dwCode));
  EXPECT_EQ(0xE0000005u, dwCode);
  // Still 0 and not 99: the declining body was abandoned inside the inner call.
  EXPECT_EQ(0u, uResult);
}

}  // namespace
