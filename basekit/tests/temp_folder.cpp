/*
 * Builds a nested folder path under the temporary folder, puts a build file into it and removes
 * everything again on destruction. Creation failures show only in ok(). The destructor deletes the
 * copy first, since only empty folders can be removed, then climbs from the deepest folder to
 * m_root and stops there.
 */
#include "temp_folder.h"

#include "testkit/testkit.h"

namespace basekit_tests {

TempFolder::TempFolder(size_t cchMinimum) {
  wchar_t szTemp[MAX_PATH];
  DWORD cchTemp = GetTempPathW(MAX_PATH, szTemp);
  if (cchTemp == 0 || cchTemp >= MAX_PATH) return;
  m_root = std::wstring(szTemp) + L"basekit_tmp_" + std::to_wstring(GetCurrentProcessId());
  m_path = m_root;
  m_fOk = CreateDirectoryW((L"\\\\?\\" + m_path).c_str(), nullptr) ||
          GetLastError() == ERROR_ALREADY_EXISTS;
  // Each level adds 51 characters: a 40-character root with a minimum of 260 gets five levels and
  // ends at 295.
  while (m_fOk && m_path.size() < cchMinimum) {
    m_path += L"\\" + std::wstring(50, L'd');
    m_fOk = CreateDirectoryW(prefixed().c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
  }
}

std::wstring TempFolder::CopyIn(const std::wstring& binFile, const std::wstring& newName) {
  std::wstring copy = m_path + L"\\" + newName;
  if (!CopyFileW(testkit::BinFile(binFile).c_str(), (L"\\\\?\\" + copy).c_str(), FALSE)) return L"";
  m_copy = copy;
  return copy;
}

TempFolder::~TempFolder() {
  if (!m_copy.empty()) DeleteFileW((L"\\\\?\\" + m_copy).c_str());
  for (std::wstring path = m_path; path.size() >= m_root.size();) {
    RemoveDirectoryW((L"\\\\?\\" + path).c_str());
    size_t cut = path.rfind(L'\\');
    if (cut == std::wstring::npos || path.size() == m_root.size()) break;
    path.resize(cut);
  }
}

}  // namespace basekit_tests
