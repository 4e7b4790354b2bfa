/*
 * Starts programs in BinDir() and brings back what they wrote and how they ended. RunChild and
 * RunChildWithOutput share Run, which gives the child pipes, drains each on a thread of its own
 * while it waits, and copies the text out once those threads have ended. RunInConsole uses no
 * pipes: a helper program runs the command in a new console and leaves the screen in a file, which
 * is parsed and deleted here. UnwritableOutputs prepares handles to pass to RunChildWithOutput.
 */
#include "testkit/child_process.h"

#include "testkit/testkit.h"

namespace testkit {
namespace {

struct PipeReader {
  HANDLE hRead = nullptr;
  std::string text;
};

// Runs until the pipe reports its end, which comes only when the last handle to the write end is
// closed. The reader's text belongs to this thread until it has been waited for.
DWORD WINAPI ReadAll(LPVOID lpContext) {
  PipeReader* reader = (PipeReader*)lpContext;
  char chunk[4096];
  DWORD cbRead = 0;
  while (ReadFile(reader->hRead, chunk, sizeof chunk, &cbRead, nullptr) && cbRead > 0)
    reader->text.append(chunk, cbRead);
  return 0;
}

bool MakePipe(HANDLE* phRead, HANDLE* phWrite) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (!CreatePipe(phRead, phWrite, &inherit, 0)) return false;
  // CreatePipe makes both ends inheritable. The read end is taken out again, so that the child
  // gets no reader of its own pipe.
  SetHandleInformation(*phRead, HANDLE_FLAG_INHERIT, 0);
  return true;
}

// Standard output is a pipe of its own when bOwnOutput, hOutput otherwise.
ChildRun Run(const std::wstring& commandLine, bool bOwnOutput, HANDLE hOutput, DWORD timeoutMs) {
  ChildRun run;
  PipeReader out, err;
  HANDLE hOutWrite = nullptr, hErrWrite = nullptr;
  if ((bOwnOutput && !MakePipe(&out.hRead, &hOutWrite)) || !MakePipe(&err.hRead, &hErrWrite)) {
    run.lastError = GetLastError();
    return run;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = bOwnOutput ? hOutWrite : hOutput;
  startup.hStdError = hErrWrite;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line it is given, so it gets a copy.
  std::wstring mutableLine = commandLine;
  std::wstring dir = BinDir();
  run.started = CreateProcessW(nullptr, &mutableLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                               dir.c_str(), &startup, &process) != FALSE;
  run.lastError = run.started ? 0 : GetLastError();
  // Our copies of the write ends must go before the readers are waited for, or their pipes would
  // never end. When the child did not start, this also lets the readers finish at once.
  if (bOwnOutput) CloseHandle(hOutWrite);
  CloseHandle(hErrWrite);

  // Reading has to go on while the child runs: a child that fills a pipe nobody empties would
  // block and run into the time limit.
  HANDLE readers[2] = {CreateThread(nullptr, 0, ReadAll, &err, 0, nullptr),
                       bOwnOutput ? CreateThread(nullptr, 0, ReadAll, &out, 0, nullptr) : nullptr};
  if (run.started) {
    run.finished = WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
    if (!run.finished) TerminateProcess(process.hProcess, 0xDEAD);
    // TerminateProcess returns before the process is gone, so this wait comes before the exit code
    // is read. A child ended at the limit reports 0xDEAD.
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // Standard error's reader comes first in the array, so a count of 1 covers the case without an
  // output pipe.
  WaitForMultipleObjects(bOwnOutput ? 2 : 1, readers, TRUE, INFINITE);
  CloseHandle(readers[0]);
  if (bOwnOutput) CloseHandle(readers[1]);
  if (bOwnOutput) CloseHandle(out.hRead);
  CloseHandle(err.hRead);
  run.output = out.text;
  run.errors = err.text;
  return run;
}

}  // namespace

ChildRun RunChild(const std::wstring& commandLine, DWORD timeoutMs) {
  return Run(commandLine, true, nullptr, timeoutMs);
}

ChildRun RunChildWithOutput(const std::wstring& commandLine, HANDLE hOutput, DWORD timeoutMs) {
  return Run(commandLine, false, hOutput, timeoutMs);
}

ConsoleRun RunInConsole(const std::wstring& commandLine, DWORD timeoutMs) {
  ConsoleRun run;
  const std::wstring result = BinFile(L"console-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                      std::to_wstring(GetTickCount()) + L".txt");
  // The helper skips its first two arguments and runs the rest as it stands, so the command keeps
  // its own quoting.
  std::wstring line = L"\"" + BinFile(L"console_capture.exe") + L"\" \"" + result + L"\" " + commandLine;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring dir = BinDir();
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, dir.c_str(),
                      &startup, &process))
    return run;
  // The default limit of 150 s exceeds the helper's own 120 s, which lets the helper report a
  // command that hangs (code 4) before it is ended itself.
  if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 0xDEAD);
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &run.captureCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  HANDLE hResult = CreateFileW(result.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (hResult == INVALID_HANDLE_VALUE) return run;
  std::wstring text;
  wchar_t chunk[4096];
  DWORD cbRead = 0;
  while (ReadFile(hResult, chunk, sizeof chunk, &cbRead, nullptr) && cbRead > 0)
    text.append(chunk, cbRead / sizeof(wchar_t));
  CloseHandle(hResult);
  DeleteFileW(result.c_str());
  size_t firstEnd = text.find(L'\n');
  // For "exit=3\nab\n\n" firstEnd is 6: the code is the one character from 5, and the screen
  // starts at 7 as "ab\n\n".
  if (run.captureCode != 0 || text.compare(0, 5, L"exit=") != 0 || firstEnd == std::wstring::npos) return run;
  run.exitCode = (DWORD)std::stoul(text.substr(5, firstEnd - 5));
  // The cursor's row is written even when empty, so blank rows at the end are cut down: "ab\n\n"
  // becomes "ab\n".
  run.screen = text.substr(firstEnd + 1);
  while (run.screen.size() >= 2 && run.screen.compare(run.screen.size() - 2, 2, L"\n\n") == 0) run.screen.pop_back();
  if (run.screen == L"\n") run.screen.clear();
  run.captured = true;
  return run;
}

// Only a CR directly before LF is dropped: "a\r\r\n" becomes "a\r\n", and a CR at the very end
// stays.
std::string WithoutCarriageReturns(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    result += text[i];
  }
  return result;
}

// An early return leaves ready() false and all() empty; the destructor still closes whatever was
// made.
UnwritableOutputs::UnwritableOutputs(const std::wstring& fileName) : m_path(BinFile(fileName)) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE hRead = nullptr;
  if (!CreatePipe(&hRead, &m_hPipe, &inherit, 0)) return;
  CloseHandle(hRead);  // the reader is gone before the first write
  m_hReadOnly = CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_ALWAYS, 0, nullptr);
  if (m_hReadOnly == INVALID_HANDLE_VALUE) return;
  m_outputs = {
      {"a pipe whose reader is gone", m_hPipe, ERROR_NO_DATA},
      {"a file opened for reading only", m_hReadOnly, ERROR_ACCESS_DENIED},
      {"no standard output", nullptr, ERROR_INVALID_HANDLE},
      {"an invalid handle", INVALID_HANDLE_VALUE, ERROR_INVALID_HANDLE},
  };
  m_fReady = true;
}

UnwritableOutputs::~UnwritableOutputs() {
  if (m_hPipe) CloseHandle(m_hPipe);
  if (m_hReadOnly != INVALID_HANDLE_VALUE) {
    // The file was opened without delete sharing, so it can be deleted only after its handle is
    // closed.
    CloseHandle(m_hReadOnly);
    DeleteFileW(m_path.c_str());
  }
}

}  // namespace testkit
