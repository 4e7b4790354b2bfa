// Runs a program of the build as a child process and collects what it writes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testkit {

struct ChildRun {
  bool started = false;     // false: CreateProcess failed (lastError says why)
  bool finished = false;    // false: still running when the time limit passed (it is ended)
  DWORD exitCode = 0;
  DWORD lastError = 0;
  std::string output;       // standard output, as bytes
  std::string errors;       // standard error, as bytes
};

// Starts commandLine (the program's path quoted by the caller when needed) in BinDir(),
// with this process's environment, waits up to timeoutMs and reads both output streams.
ChildRun RunChild(const std::wstring& commandLine, DWORD timeoutMs = 60000);

// The same with hOutput as the child's standard output (an inheritable handle, or any value
// the child is to find there); output stays empty.
ChildRun RunChildWithOutput(const std::wstring& commandLine, HANDLE hOutput, DWORD timeoutMs = 60000);

// Standard outputs that take nothing, each with the error a write to it gets: a pipe whose
// reader is gone, a file opened for reading only (fileName, made in BinDir() and deleted
// again), no handle and an invalid handle. The object owns the handles.
struct UnwritableOutput {
  const char* what;
  HANDLE hOutput;  // inheritable
  DWORD error;     // the write's
};
class UnwritableOutputs {
 public:
  explicit UnwritableOutputs(const std::wstring& fileName);
  ~UnwritableOutputs();
  UnwritableOutputs(const UnwritableOutputs&) = delete;
  UnwritableOutputs& operator=(const UnwritableOutputs&) = delete;
  // False when a pipe or the file could not be made (GetLastError says why).
  bool ready() const { return m_fReady; }
  const std::vector<UnwritableOutput>& all() const { return m_outputs; }

 private:
  std::wstring m_path;
  HANDLE m_hPipe = nullptr, m_hReadOnly = INVALID_HANDLE_VALUE;
  bool m_fReady = false;
  std::vector<UnwritableOutput> m_outputs;
};

struct ConsoleRun {
  bool captured = false;    // false: no console, the command did not start or end, or no result
  DWORD captureCode = 0;    // console_capture's exit code (0 when captured)
  DWORD exitCode = 0;       // the command's exit code
  std::wstring screen;      // the console's rows up to the cursor, trailing spaces removed, each ending in L'\n'
};

// Runs commandLine in BinDir(), its standard handles those of a new console of its own (no
// window), and reads back what the console shows (console_capture.exe, beside the tests).
ConsoleRun RunInConsole(const std::wstring& commandLine, DWORD timeoutMs = 150000);

// text with every CR LF pair turned into LF (the run-time library's text mode writes CR LF).
std::string WithoutCarriageReturns(const std::string& text);

}  // namespace testkit
