// What a replacement must give, worked out with the standard library: left to right, without
// overlap, replacements not searched again. The text's type decides the width.
#pragma once

#include <string>
#include <type_traits>

template <typename CharT>
std::basic_string<CharT> ReplacedReference(const std::basic_string<CharT>& text,
                                           const std::common_type_t<std::basic_string<CharT>>& find,
                                           const std::common_type_t<std::basic_string<CharT>>& repl) {
  std::basic_string<CharT> result;
  size_t iRead = 0;
  for (size_t iMatch; (iMatch = text.find(find, iRead)) != std::basic_string<CharT>::npos;
       iRead = iMatch + find.size())
    result += text.substr(iRead, iMatch - iRead) + repl;
  return result + text.substr(iRead);
}
