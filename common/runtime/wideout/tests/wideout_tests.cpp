// The programs' writer to standard output, writing into files (the redirected case): the
// bytes are UTF-8 without a byte-order mark, each line feed as CR LF, whatever the text's
// length and wherever a chunk of the writer ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "testkit/child_process.h"
#include "testkit/testkit.h"
#include "wideout.h"

namespace {

// A file of its own, read back whole.
class ScratchFile {
 public:
  ScratchFile() {
    static unsigned serial = 0;
    path_ = testkit::BinFile(L"wideout-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(++serial) + L".txt");
    handle_ = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_TEMPORARY, nullptr);
  }
  ~ScratchFile() {
    CloseHandle(handle_);
    DeleteFileW(path_.c_str());
  }
  HANDLE Handle() const { return handle_; }
  std::string Bytes() const {
    std::string bytes;
    SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
    char chunk[65536];
    DWORD cbRead = 0;
    while (ReadFile(handle_, chunk, sizeof chunk, &cbRead, nullptr) && cbRead > 0) bytes.append(chunk, cbRead);
    return bytes;
  }

 private:
  std::wstring path_;
  HANDLE handle_;
};

// Standard output pointed at a file for a scope.
class RedirectedStdOut {
 public:
  explicit RedirectedStdOut(HANDLE hFile) : hOld_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_OUTPUT_HANDLE, hFile);
  }
  ~RedirectedStdOut() { SetStdHandle(STD_OUTPUT_HANDLE, hOld_); }

 private:
  HANDLE hOld_;
};

// What the writer must produce, made in one piece: every LF doubled to CR LF, then the whole
// text converted at once.
std::string Reference(const std::wstring &text) {
  std::wstring lines;
  for (wchar_t ch : text) {
    if (ch == L'\n') lines += L'\r';
    lines += ch;
  }
  return testkit::Narrow(lines);
}

std::string Written(const std::wstring &text) {
  ScratchFile file;
  SetLastError(0xdeadbeef);
  EXPECT_TRUE(WideOutWrite(file.Handle(), text.data(), text.size())) << GetLastError();
  return file.Bytes();
}

const wchar_t kClef[] = L"\U0001D11E";  // outside the BMP: a surrogate pair

TEST(WideOutWrite, GivesUtf8WithTextModeLineEnds) {
  struct {
    std::wstring text;
    std::string bytes;
  } cases[] = {
      {L"", ""},
      {L"plain\n", "plain\r\n"},
      {L"\n\nTwo blank\n\n", "\r\n\r\nTwo blank\r\n\r\n"},
      {L"Ma\u00f1ana, s\u00e1bado", "Ma\xc3\xb1" "ana, s\xc3\xa1" "bado"},
      {L"\u017b\u00f3\u0142w \u30d7\u30ed\u30d0\u30a4\u30c0\n",
       "\xc5\xbb\xc3\xb3\xc5\x82w \xe3\x83\x97\xe3\x83\xad\xe3\x83\x90\xe3\x82\xa4\xe3\x83\x80\r\n"},
      {std::wstring(L"clef ") + kClef + L" end", "clef \xf0\x9d\x84\x9e end"},
      {L"lone \xd834", "lone \xef\xbf\xbd"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.bytes, Written(c.text)) << testkit::Narrow(c.text);
}

// Long texts go out in pieces: a surrogate pair or a line end at any place near a piece's
// end arrives whole, and the first byte is never a byte-order mark.
TEST(WideOutWrite, KeepsPairsAndLineEndsWholeAcrossPieces) {
  for (size_t cchLead = 4090; cchLead <= 4100; ++cchLead) {
    for (const std::wstring &tail : {std::wstring(kClef) + L"b", std::wstring(L"\nb"), std::wstring(kClef) + L"\n"}) {
      std::wstring text = std::wstring(cchLead, L'a') + tail;
      std::string bytes = Written(text);
      EXPECT_TRUE(bytes == Reference(text)) << cchLead << " leading characters, tail " << testkit::Narrow(tail);
    }
  }
  std::wstring pairs;
  for (int i = 0; i < 9000; ++i) pairs += i % 7 == 0 ? std::wstring(L"\n") : std::wstring(kClef);
  EXPECT_TRUE(Written(pairs) == Reference(pairs));
}

TEST(WideOutWrite, FailsWithTheReasonOnAHandleThatTakesNothing) {
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WideOutWrite(INVALID_HANDLE_VALUE, L"text", 4));
  EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
}

// The run-time library's wide formatting, %s wide, widths as it reads them; the text sized
// exactly, however long.
TEST(WideOutPrintf, FormatsThePlatformWayAndWritesTheWholeText) {
  ScratchFile file;
  std::wstring name = std::wstring(L"\u017b\u00f3\u0142w ") + kClef;
  std::wstring longName(1000000, L'\u30d7');
  longName[999999] = L'Z';
  {
    RedirectedStdOut redirect(file.Handle());
    EXPECT_EQ(29, WideOutPrintf(L"[%s]|%2d|%lu|%x\n", name.c_str(), 7, 4294967040ul, 0xbeefu));
    EXPECT_EQ(1000003, WideOutPrintf(L"<%s>\n", longName.c_str()));
    EXPECT_EQ(0, WideOutPrintf(L""));
    EXPECT_TRUE(WideOutFlush());
  }
  EXPECT_TRUE(file.Bytes() == Reference(L"[" + name + L"]| 7|4294967040|beef\n<" + longName + L">\n"))
      << file.Bytes().substr(0, 60);
}

// To a file or a pipe the texts are gathered and go out together: whole and in order however
// they fall against the buffer's end, before a text too long for it, and when standard output
// changes to another handle.
TEST(WideOutPrintf, GathersTextsForAFileAndLosesNoneOfThem) {
  ScratchFile first, second;
  std::wstring expected;
  {
    RedirectedStdOut redirect(first.Handle());
    for (int i = 0; i < 3000; ++i) {
      std::wstring line = std::to_wstring(i) + L" " + kClef + std::wstring(i % 13, L'\u00e9') + L"\n";
      ASSERT_EQ((int)line.size(), WideOutPrintf(L"%s", line.c_str()));
      expected += line;
    }
    std::wstring longText(40000, L'x');
    ASSERT_EQ(40000, WideOutPrintf(L"%s", longText.c_str()));
    expected += longText;
    ASSERT_EQ(4, WideOutPrintf(L"tail"));
    expected += L"tail";
  }
  {
    RedirectedStdOut redirect(second.Handle());
    EXPECT_EQ(6, WideOutPrintf(L"second"));
    EXPECT_TRUE(first.Bytes() == Reference(expected)) << "the first file was not complete when output moved";
    EXPECT_TRUE(WideOutFlush());
  }
  EXPECT_EQ("second", second.Bytes());
}

// Standard output that takes nothing, seen by a program of its own (the state is the
// process's): the first failed write is the last, whatever standard output becomes, and the
// flush at exit reports its failure and makes it the exit code.
TEST(WideOutFailure, TheFirstFailedWriteIsTheLastAndTheExitFlushReportsIt) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const std::wstring probe = L"\"" + testkit::BinFile(L"wideout_probe.exe") + L"\"";
  HANDLE hRead = nullptr, hPipe = nullptr;
  ASSERT_TRUE(CreatePipe(&hRead, &hPipe, &inherit, 0));
  CloseHandle(hRead);
  struct {
    const char *what;
    const wchar_t *mode;
    HANDLE hOutput;
    DWORD error;
    std::string errors;
  } cases[] = {
      {"the exit flush into a pipe whose reader is gone", L"exit", hPipe, ERROR_NO_DATA,
       "wideout_probe: writing to standard output failed with error 232"},
      {"the exit flush into no standard output", L"exit", nullptr, ERROR_INVALID_HANDLE,
       "wideout_probe: writing to standard output failed with error 6"},
      // -1 with the error, then nothing more even on a handle that would take it.
      {"calls after a failure", L"after", INVALID_HANDLE_VALUE, ERROR_INVALID_HANDLE, "-1 6, -1 6, 0 6, 6\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    testkit::ChildRun run = testkit::RunChildWithOutput(probe + L" " + c.mode, c.hOutput, 30000);
    ASSERT_TRUE(run.started && run.finished) << run.lastError;
    EXPECT_EQ(c.error, run.exitCode);
    std::string errors = testkit::WithoutCarriageReturns(run.errors);
    if (c.errors.back() == '\n') {
      EXPECT_EQ(c.errors, errors);
    } else {
      // The system's text of the error follows, then the line's end.
      EXPECT_EQ(0u, errors.find(c.errors + ": ")) << errors;
      EXPECT_EQ(errors.size() - 2, errors.find(".\n")) << errors;
    }
  }
  CloseHandle(hPipe);
}

}  // namespace
