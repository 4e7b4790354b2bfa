// This process's standard error caught in a pipe, for tests of routines that report there.
#pragma once

#include <windows.h>

#include <string>

namespace testkit {

// Standard error goes to a pipe from construction until Take() or destruction, whichever comes
// first; then it is the handle it was before. The pipe holds 64 KiB: a report longer than that
// would block its writer.
class CapturedStdErr {
 public:
  CapturedStdErr();
  ~CapturedStdErr();
  CapturedStdErr(const CapturedStdErr&) = delete;
  CapturedStdErr& operator=(const CapturedStdErr&) = delete;

  // Gives standard error back and returns everything that was written to it.
  std::string Take();

 private:
  void Restore();
  HANDLE m_hSaved = nullptr, m_hRead = nullptr, m_hWrite = nullptr;
};

}  // namespace testkit
