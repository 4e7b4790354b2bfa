// The library's constant empty strings and the typed access to them.
#pragma once

namespace chronale {

// The library's constant empty strings: the failure result of the template routines. Never
// written, never released.
extern const char g_szEmptyA[1];
extern const wchar_t g_szEmptyW[1];

template <typename CharT>
CharT* ConstantEmpty();
template <>
inline char* ConstantEmpty<char>() {
  return const_cast<char*>(g_szEmptyA);
}
template <>
inline wchar_t* ConstantEmpty<wchar_t>() {
  return const_cast<wchar_t*>(g_szEmptyW);
}

}  // namespace chronale
