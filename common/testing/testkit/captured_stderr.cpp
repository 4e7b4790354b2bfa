#include "testkit/captured_stderr.h"

namespace testkit {

CapturedStdErr::CapturedStdErr() {
  m_hSaved = GetStdHandle(STD_ERROR_HANDLE);
  if (CreatePipe(&m_hRead, &m_hWrite, nullptr, 1 << 16)) SetStdHandle(STD_ERROR_HANDLE, m_hWrite);
}

CapturedStdErr::~CapturedStdErr() {
  Restore();
  if (m_hRead) CloseHandle(m_hRead);
}

void CapturedStdErr::Restore() {
  if (m_hWrite == nullptr) return;
  SetStdHandle(STD_ERROR_HANDLE, m_hSaved);
  CloseHandle(m_hWrite);
  m_hWrite = nullptr;
}

std::string CapturedStdErr::Take() {
  Restore();
  std::string text;
  char chunk[1024];
  DWORD cbRead = 0;
  // The write end is closed: the read ends at the end of what was written.
  while (m_hRead && ReadFile(m_hRead, chunk, sizeof chunk, &cbRead, nullptr) && cbRead > 0)
    text.append(chunk, cbRead);
  return text;
}

}  // namespace testkit
