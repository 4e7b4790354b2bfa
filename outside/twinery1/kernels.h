// The search and replace routines behind the exports, built once for every processor (sse2)
// and once for processors with AVX2 (avx2); module.cpp learns which of the two may run. The
// arguments are not null and the token or find text is not empty. A replacement is a new
// block of hHeap, exactly sized.
#pragma once

#include <windows.h>

namespace twinery {

// The routines of one build.
struct Kernels {
  BOOL (*pContainsA)(LPCSTR lpszText, LPCSTR lpszToken);
  BOOL (*pContainsW)(LPCWSTR lpszText, LPCWSTR lpszToken);
  LPSTR (*pReplaceAllA)(HANDLE hHeap, LPCSTR lpszSource, LPCSTR lpszFind, LPCSTR lpszReplacement);
  LPWSTR (*pReplaceAllW)(HANDLE hHeap, LPCWSTR lpszSource, LPCWSTR lpszFind, LPCWSTR lpszReplacement);
};

namespace sse2 {
extern const Kernels kKernels;
}  // namespace sse2

namespace avx2 {
extern const Kernels kKernels;
}  // namespace avx2

}  // namespace twinery
