/*
 * Runs a command line as a child process and returns its output, its error text and its exit code.
 * One thread per pipe drains it into a PipeReader while the caller waits, since a child blocked on
 * a full pipe would never exit. The texts are copied out only after both threads have ended, so
 * the buffers need no lock.
 */
#include "testkit/child_process.h"

#include "testkit/testkit.h"

namespace testkit {
namespace {

struct PipeReader {
  HANDLE hRead = nullptr;
  std::string text;
};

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
  // CreatePipe made both ends inheritable, but the child must receive only the write end.
  SetHandleInformation(*phRead, HANDLE_FLAG_INHERIT, 0);
  return true;
}

}  // namespace

ChildRun RunChild(const std::wstring& commandLine, DWORD timeoutMs) {
  ChildRun run;
  PipeReader out, err;
  HANDLE hOutWrite = nullptr, hErrWrite = nullptr;
  if (!MakePipe(&out.hRead, &hOutWrite) || !MakePipe(&err.hRead, &hErrWrite)) {
    run.lastError = GetLastError();
    return run;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = hOutWrite;
  startup.hStdError = hErrWrite;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, so it gets a copy of the const argument.
  std::wstring mutableLine = commandLine;
  std::wstring dir = BinDir();
  run.started = CreateProcessW(nullptr, &mutableLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                               dir.c_str(), &startup, &process) != FALSE;
  run.lastError = run.started ? 0 : GetLastError();
  // A reader sees the end of its pipe only when no write handle is left open. The parent's copies
  // must therefore go before the threads are joined, which also lets them end when the child never
  // started.
  CloseHandle(hOutWrite);
  CloseHandle(hErrWrite);

  HANDLE readers[2] = {CreateThread(nullptr, 0, ReadAll, &out, 0, nullptr),
                       CreateThread(nullptr, 0, ReadAll, &err, 0, nullptr)};
  if (run.started) {
    run.finished = WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
    if (!run.finished) TerminateProcess(process.hProcess, 0xDEAD);
    // TerminateProcess does not wait for the process to end, so the exit code is read only after
    // this second wait.
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  WaitForMultipleObjects(2, readers, TRUE, INFINITE);
  CloseHandle(readers[0]);
  CloseHandle(readers[1]);
  CloseHandle(out.hRead);
  CloseHandle(err.hRead);
  run.output = out.text;
  run.errors = err.text;
  return run;
}

std::string WithoutCarriageReturns(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a \r directly before \n is dropped: "a\r\r\nb" becomes "a\r\nb", and a \r at the very
    // end stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    result += text[i];
  }
  return result;
}

}  // namespace testkit
