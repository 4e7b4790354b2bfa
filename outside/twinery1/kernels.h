// The search and replace routines behind the exports, built once for every processor (sse2)
// and once for processors with AVX2 (avx2); module.cpp learns which of the two may run. The
// arguments are not null and the token or find text is not empty.
#pragma once

#include <windows.h>

namespace twinery {

namespace sse2 {
BOOL Contains(LPCSTR lpszText, LPCSTR lpszToken);
BOOL Contains(LPCWSTR lpszText, LPCWSTR lpszToken);
LPSTR ReplaceAll(LPCSTR lpszSource, LPCSTR lpszFind, LPCSTR lpszReplacement);
LPWSTR ReplaceAll(LPCWSTR lpszSource, LPCWSTR lpszFind, LPCWSTR lpszReplacement);
}  // namespace sse2

namespace avx2 {
BOOL Contains(LPCSTR lpszText, LPCSTR lpszToken);
BOOL Contains(LPCWSTR lpszText, LPCWSTR lpszToken);
LPSTR ReplaceAll(LPCSTR lpszSource, LPCSTR lpszFind, LPCSTR lpszReplacement);
LPWSTR ReplaceAll(LPCWSTR lpszSource, LPCWSTR lpszFind, LPCWSTR lpszReplacement);
}  // namespace avx2

}  // namespace twinery
