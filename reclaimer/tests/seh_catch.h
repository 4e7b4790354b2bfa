// Runs a routine under a frame-based handler that catches every structured exception, unwinds
// the frames above it (so their unwind handlers run) and reports what was raised.
#pragma once

#include <windows.h>

namespace sehtest {

struct Caught {
  bool bRaised;
  DWORD dwCode;
  DWORD dwFlags;
};

Caught CallCatching(void (*pfnBody)(void *), void *lpContext);

template <typename Body>
Caught Catching(Body body) {
  return CallCatching([](void *p) { (*(Body *)p)(); }, &body);
}

}  // namespace sehtest
