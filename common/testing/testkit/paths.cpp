/*
 * Locates the running program's folder, converts between UTF-16 and UTF-8, and reads version
 * blocks and resources out of files. The readers return a default or empty result when a lookup
 * fails, so callers test found or emptiness.
 */
#include "testkit/testkit.h"

namespace testkit {

std::wstring BinDir() {
  wchar_t path[MAX_PATH * 4] = {};
  // A null module means the program's own executable, so the result does not depend on the current
  // directory.
  DWORD n = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
  std::wstring dir(path, n);
  size_t slash = dir.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring(L".") : dir.substr(0, slash);
}

std::wstring BinFile(const std::wstring& name) { return BinDir() + L"\\" + name; }

std::string Narrow(const std::wstring& text) {
  // The conversion call fails on a zero length, so empty text is answered here.
  if (text.empty()) return std::string();
  // The first call only measures. Because the length is passed explicitly, no terminator is
  // counted and nulls inside the text survive.
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n, nullptr, nullptr);
  return out;
}

std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n);
  return out;
}

VersionInfo ReadVersion(const std::wstring& file) {
  VersionInfo info;
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return info;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return info;

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedLen = 0;
  if (!VerQueryValueW(block.data(), L"\\", (void**)&fixed, &fixedLen) || fixed == nullptr) return info;
  auto quad = [](DWORD ms, DWORD ls) {
    return std::to_wstring(HIWORD(ms)) + L"." + std::to_wstring(LOWORD(ms)) + L"." +
           std::to_wstring(HIWORD(ls)) + L"." + std::to_wstring(LOWORD(ls));
  };
  info.found = true;
  info.fileVersion = quad(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  info.productVersion = quad(fixed->dwProductVersionMS, fixed->dwProductVersionLS);

  // The description is optional: without this string, found stays true and fileDescription stays
  // empty.
  wchar_t* text = nullptr;
  UINT textLen = 0;
  if (VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\FileDescription", (void**)&text,
                     &textLen) && text != nullptr) {
    info.fileDescription = text;
  }
  return info;
}

std::wstring ReadVersionString(const std::wstring& file, const std::wstring& key) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return std::wstring();
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return std::wstring();
  wchar_t* text = nullptr;
  UINT textLen = 0;
  std::wstring path = L"\\StringFileInfo\\040904b0\\" + key;
  if (!VerQueryValueW(block.data(), path.c_str(), (void**)&text, &textLen) || text == nullptr) return std::wstring();
  // text points into block, so the value is copied into the returned string before block is
  // destroyed.
  return text;
}

Resource ReadResource(const std::wstring& file, LPCWSTR type, WORD id) {
  Resource resource;
  // Mapping as a data file runs no code of the file and resolves no imports.
  HMODULE hFile = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (hFile == nullptr) return resource;
  HRSRC hFound = FindResourceW(hFile, MAKEINTRESOURCEW(id), type);
  if (hFound != nullptr) {
    HGLOBAL hData = LoadResource(hFile, hFound);
    const char* lpBytes = hData ? (const char*)LockResource(hData) : nullptr;
    if (lpBytes != nullptr) {
      resource.found = true;
      // The bytes lie in the mapping, so they are copied before FreeLibrary.
      resource.bytes.assign(lpBytes, SizeofResource(hFile, hFound));
    }
  }
  FreeLibrary(hFile);
  return resource;
}

}  // namespace testkit
