// The program ID of a path: its file name without directory and extension.
#pragma once

#include <windows.h>

namespace nameplate {

struct NameSpan {
  LPCWSTR lpszStart;
  size_t cchName;
};

// Where the program ID lies in a non-empty path: after the last backslash, up to the last
// dot that follows the name's first character (or the path's end).
NameSpan FindProgramId(LPCWSTR lpszPath, size_t cchPath);

// The whole derivation: a new default-heap block holding the ID, or one of the static
// failure texts (a NULL path, an empty path, an exception while allocating or copying).
LPWSTR ProgramIdFromPath(LPCWSTR lpszPath);

}  // namespace nameplate
