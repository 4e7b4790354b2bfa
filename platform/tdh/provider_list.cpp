#include "provider_list.h"

#include <objbase.h>

#include <cstring>
#include <cwchar>
#include <new>

namespace tdhstandin {
namespace {

const wchar_t kManifestKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WINEVT\\Publishers";
const wchar_t kMofKey[] = L"SOFTWARE\\DemoSystem\\TdhStandIn\\MofProviders";

// The default value of a key as a string, up to its first NUL (a lone last byte counts as a
// character of its own); empty when it is missing or not a string. One registry call unless
// the value is longer than any before it, which first grows the reused buffer (two bytes of
// room stay behind the data for the terminator).
std::wstring DefaultValue(HKEY hKey, std::vector<BYTE> &buffer) {
  for (;;) {
    DWORD dwType = 0;
    DWORD cbData = (DWORD)buffer.size() - sizeof(wchar_t);
    LONG lStatus = RegQueryValueExW(hKey, nullptr, nullptr, &dwType, buffer.data(), &cbData);
    if (dwType != REG_SZ && dwType != REG_EXPAND_SZ) return std::wstring();
    if (lStatus == ERROR_MORE_DATA && cbData < 0xFFFFFFF0u - sizeof(wchar_t)) {
      buffer.resize(cbData + sizeof(wchar_t) + 1);
      continue;
    }
    if (lStatus != ERROR_SUCCESS || cbData < sizeof(wchar_t)) return std::wstring();
    buffer[cbData] = 0;
    buffer[cbData + 1] = 0;
    const wchar_t *lpszValue = (const wchar_t *)buffer.data();
    return std::wstring(lpszValue, wcsnlen(lpszValue, cbData / sizeof(wchar_t) + 1));
  }
}

}  // namespace

ProviderKeys PlatformProviderKeys() {
  return ProviderKeys{HKEY_LOCAL_MACHINE, {kManifestKey, kMofKey}, {0, 1}};
}

bool KnownNames::Key::operator<(const Key &other) const {
  if (schemaSource != other.schemaSource) return schemaSource < other.schemaSource;
  return std::memcmp(&guid, &other.guid, sizeof(GUID)) < 0;
}

void KnownNames::Add(const std::vector<Provider> &providers) {
  for (const Provider &provider : providers)
    known_[Key{provider.schemaSource, provider.guid}] = Reading{provider.ftWritten, provider.name};
}

void KnownNames::Take(std::vector<Provider> &&providers) {
  for (Provider &provider : providers)
    known_[Key{provider.schemaSource, provider.guid}] = Reading{provider.ftWritten, std::move(provider.name)};
  providers.clear();
}

const std::wstring *KnownNames::Find(const Provider &provider) const {
  auto it = known_.find(Key{provider.schemaSource, provider.guid});
  if (it == known_.end() || CompareFileTime(&it->second.ftWritten, &provider.ftWritten) != 0) return nullptr;
  return &it->second.name;
}

// Each subkey costs one registry call to list it with its last write; a subkey whose name is
// not known as it is listed now costs three more (opening it, its default value, closing it).
bool ReadProvidersOfKey(HKEY hKey, ULONG schemaSource, const KnownNames &known, std::vector<Provider> &providers) {
  std::vector<BYTE> valueBuffer(512);
  for (DWORD dwIndex = 0;; ++dwIndex) {
    wchar_t wszName[256];
    DWORD cchName = ARRAYSIZE(wszName);
    Provider provider{};
    LONG lStatus =
        RegEnumKeyExW(hKey, dwIndex, wszName, &cchName, nullptr, nullptr, nullptr, &provider.ftWritten);
    if (lStatus == ERROR_NO_MORE_ITEMS) return true;
    if (lStatus == ERROR_MORE_DATA) continue;  // longer than any braced GUID
    if (lStatus != ERROR_SUCCESS) return false;
    if (wszName[0] != L'{' || FAILED(IIDFromString(wszName, &provider.guid))) continue;
    provider.schemaSource = schemaSource;
    if (const std::wstring *lpName = known.Find(provider)) {
      provider.name = *lpName;
    } else {
      HKEY hProvider = nullptr;
      lStatus = RegOpenKeyExW(hKey, wszName, 0, KEY_QUERY_VALUE, &hProvider);
      if (lStatus == ERROR_FILE_NOT_FOUND || lStatus == ERROR_KEY_DELETED) return false;
      if (lStatus == ERROR_SUCCESS) {  // one that may not be read keeps an empty name
        provider.name = DefaultValue(hProvider, valueBuffer);
        RegCloseKey(hProvider);
      }
    }
    providers.push_back(std::move(provider));
  }
}

}  // namespace tdhstandin
