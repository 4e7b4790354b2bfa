/* The stack protector's run time, linked into every image of the build (cmake/Hardening.cmake).
 *
 * The compiler's protector (-fstack-protector-strong) puts a copy of __stack_chk_guard below
 * the saved registers of every routine with a local array or a local whose address is taken,
 * and calls __stack_chk_fail when the copy differs on the way out. Both live here instead of
 * in the compiler's own library, whose guard set-up would add a DLL to every import table and
 * load a library while the loader lock is held; this one needs nothing beyond the images' own
 * imports.
 *
 * The guard gets a value of its own in each process before any routine of the image runs: the
 * image's C initialisers (the run-time's .CRT$XI table) call the seeding routine from the
 * entry point, before the C++ constructors, DllMain or main. Its low byte is always zero, so
 * that a string copy that runs over a local cannot write the guard back behind it.
 *
 * A routine that finds its copy changed ends the process at once with
 * STATUS_STACK_BUFFER_OVERRUN (0xC0000409): no exception is raised, so no handler of the
 * program (a structured-exception guard that catches everything included) runs on the smashed
 * stack. */
#ifndef STACK_GUARD_H
#define STACK_GUARD_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The value every protected frame holds a copy of. */
extern UINT_PTR __stack_chk_guard;

/* What the protected code calls when a frame's copy differs: ends the process. */
DECLSPEC_NORETURN void __cdecl __stack_chk_fail(void);

/* Ends the process with STATUS_STACK_BUFFER_OVERRUN: through the processor's fast-fail
 * interrupt when fFastFail is set (the platform has it since Windows 8), otherwise through
 * TerminateProcess, found at run time so that no import is added. __stack_chk_fail passes
 * whether the platform has the interrupt; the tests take the second way on purpose. */
DECLSPEC_NORETURN void __cdecl StackGuardTerminate(BOOL fFastFail);

#ifdef __cplusplus
}
#endif

#endif /* STACK_GUARD_H */
