/*
 * Writes a begin line and a matching end line around a scope's lifetime, but only when the heap
 * check's variable is set.
 */
#include "testkit/heap_warnings.h"

namespace testkit {

namespace {

bool HeapCheckRuns() {
  static const bool fRuns = [] {
    wchar_t szValue[8];
    // A value too long for the buffer still gives a nonzero result, so it counts as set; an empty
    // one does not.
    return GetEnvironmentVariableW(L"WINE_HEAP_CHECK", szValue, 8) != 0;
  }();
  return fRuns;
}

void Mark(const char* lpszLine) {
  if (!HeapCheckRuns()) return;
  DWORD cbWritten = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), lpszLine, lstrlenA(lpszLine), &cbWritten, nullptr);
}

}  // namespace

ProvokedHeapWarnings::ProvokedHeapWarnings(HeapWarning kind) : m_kind(kind) {
  Mark(kind == HeapWarning::Exhaustion ? "\nheapcheck: begin exhaustion\n" : "\nheapcheck: begin bad-pointer\n");
}

ProvokedHeapWarnings::~ProvokedHeapWarnings() {
  Mark(m_kind == HeapWarning::Exhaustion ? "\nheapcheck: end exhaustion\n" : "\nheapcheck: end bad-pointer\n");
}

}  // namespace testkit
