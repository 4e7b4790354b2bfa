/* The stack protector's guard and failure routine. See stack_guard.h. Built without the
 * protector itself: the seeding routine changes the value its own frame would be checked
 * against. */
#include "stack_guard.h"

#include <stdint.h>

/* Seen only until the seeding routine runs, which is before any protected routine. */
UINT_PTR __stack_chk_guard = 0x5EC0DE00u;

/* A 32-bit finaliser (xor-shift and multiply rounds): every input bit reaches every output bit. */
static uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

/* Named so that the image checks find it (an external name, kept in the symbol table). What
 * differs from process to process without asking the platform (no import): the time stamp
 * counter, the process and thread ids and the process environment block's address from
 * the thread's own block, and the addresses of this frame and of the image (both moved by
 * address-space layout randomisation). */
void __cdecl StackGuardSeed(void);  /* not for callers: a live protected frame would fail */
void __cdecl StackGuardSeed(void) {
  uint32_t dwLow, dwHigh, dwProcess, dwThread, dwPeb;
  __asm__ __volatile__("rdtsc" : "=a"(dwLow), "=d"(dwHigh));
  __asm__("movl %%fs:0x20, %0" : "=r"(dwProcess));
  __asm__("movl %%fs:0x24, %0" : "=r"(dwThread));
  __asm__("movl %%fs:0x30, %0" : "=r"(dwPeb));
  uint32_t dwValue = Mix((uint32_t)(UINT_PTR)&__stack_chk_guard);
  dwValue = Mix(dwValue ^ (uint32_t)(UINT_PTR)&dwLow);
  dwValue = Mix(dwValue ^ dwPeb);
  dwValue = Mix(dwValue ^ dwThread);
  dwValue = Mix(dwValue ^ dwProcess);
  dwValue = Mix(dwValue ^ dwHigh);
  dwValue = Mix(dwValue ^ dwLow);
  __stack_chk_guard = dwValue & ~(UINT_PTR)0xFF;
}

/* The run-time's C initialisers run in the order of their sections' names, between .CRT$XIA
 * and .CRT$XIZ, from the image's entry point. */
__attribute__((section(".CRT$XIB"), used)) static void(__cdecl *const pfnStackGuardSeed)(void) =
    StackGuardSeed;

#define FAST_FAIL_STACK_COOKIE_CHECK_FAILURE_CODE 2
#define PF_FASTFAIL_AVAILABLE_INDEX 23
/* The processor features as the platform keeps them in the shared user page, which is what
 * IsProcessorFeaturePresent reads. */
#define SHARED_USER_PROCESSOR_FEATURES ((const volatile BYTE *)0x7FFE0274)

void __cdecl StackGuardTerminate(BOOL fFastFail) {
  if (fFastFail)
    __asm__ __volatile__("int $0x29" : : "c"(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE_CODE) : "memory");
  typedef BOOL(WINAPI * TERMINATE_PROCESS)(HANDLE, UINT);
  HMODULE hKernel = GetModuleHandleA("kernel32.dll");
  TERMINATE_PROCESS pfnTerminate =
      hKernel ? (TERMINATE_PROCESS)(void (*)(void))GetProcAddress(hKernel, "TerminateProcess") : NULL;
  if (pfnTerminate) pfnTerminate((HANDLE)(LONG_PTR)-1, (UINT)STATUS_STACK_BUFFER_OVERRUN);
  for (;;) __builtin_trap();
}

void __cdecl __stack_chk_fail(void) {
  StackGuardTerminate(SHARED_USER_PROCESSOR_FEATURES[PF_FASTFAIL_AVAILABLE_INDEX] != 0);
}
