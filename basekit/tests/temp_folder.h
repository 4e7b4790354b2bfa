// A folder of the test's own under the temporary folder, nested deep enough that its path is
// at least a given length (longer than MAX_PATH if asked), made with the wide "\\?\" form.
#pragma once

#include <windows.h>

#include <string>

namespace basekit_tests {

class TempFolder {
 public:
  // Creates (or reuses) nested folders until the plain path is at least cchMinimum long.
  explicit TempFolder(size_t cchMinimum = 0);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool ok() const { return m_fOk; }
  const std::wstring& path() const { return m_path; }  // plain form, no "\\?\"
  std::wstring prefixed() const { return L"\\\\?\\" + m_path; }
  // Copies a file of the build into the folder; returns the copy's plain path or "" on failure.
  std::wstring CopyIn(const std::wstring& binFile, const std::wstring& newName);

 private:
  bool m_fOk = false;
  std::wstring m_root;
  std::wstring m_path;
  std::wstring m_copy;
};

}  // namespace basekit_tests
