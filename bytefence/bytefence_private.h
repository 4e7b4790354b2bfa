// Module state of Bytefence: the process's default heap, recorded at process attach.
#pragma once

#include <windows.h>

namespace bytefence {

// Defined here, not only declared, so that the copy reads it straight from the library's data
// (a declaration alone makes clang read it through a pointer, as data another image might own).
inline HANDLE hDefaultProcessHeap = nullptr;

// The stored default heap; fetched again (and stored) when it is null. Null when none exists,
// and the copy then returns null without a code of its own, as it is documented to. The entry
// point refuses to load without a heap, so the stored handle is never null in practice.
inline HANDLE DefaultHeap() {
  if (__builtin_expect(hDefaultProcessHeap == nullptr, 0)) hDefaultProcessHeap = GetProcessHeap();
  return hDefaultProcessHeap;
}

}  // namespace bytefence
