#include "testkit/testkit.h"

#include <vector>

// uint32_t testkit_call_raw(const void* fn, const uint32_t* args, uint32_t count,
//                           uint32_t* edxOut, int32_t* removedOut)   (caller-cleans)
// Pushes args[count-1] .. args[0], calls fn, and stores edx and the number of bytes by which
// the stack pointer rose across the call (the bytes the callee removed). The stack pointer is
// restored from the frame afterwards, whatever the callee did.
asm(R"(
    .text
    .globl _testkit_call_raw
_testkit_call_raw:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl  12(%ebp), %esi
    movl  16(%ebp), %ecx
1:  testl %ecx, %ecx
    jz    2f
    decl  %ecx
    pushl (%esi,%ecx,4)
    jmp   1b
2:  movl  %esp, %edi
    call  *8(%ebp)
    movl  %esp, %ecx
    subl  %edi, %ecx
    movl  20(%ebp), %ebx
    movl  %edx, (%ebx)
    movl  24(%ebp), %ebx
    movl  %ecx, (%ebx)
    leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

extern "C" uint32_t testkit_call_raw(const void* fn, const uint32_t* args, uint32_t count,
                                     uint32_t* edxOut, int32_t* removedOut);

namespace testkit {

CallResult CallMeasuringStack(const void* fn, std::initializer_list<uint32_t> args) {
  std::vector<uint32_t> words(args);
  CallResult result{};
  result.eax = testkit_call_raw(fn, words.data(), (uint32_t)words.size(), &result.edx,
                                &result.bytesRemoved);
  return result;
}

}  // namespace testkit
