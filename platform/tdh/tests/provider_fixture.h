// A private provider set for the test build of the tdh stand-in: registry keys under
// HKEY_CURRENT_USER that TDHSTANDIN_ROOT points the stand-in at for as long as the fixture
// lives (this process and the children it starts). The stand-in reads the variable at the
// first call of a load: a load first called while the set lives reads the set. The keys are
// deleted and the variable cleared at the end.
#pragma once

#include <windows.h>

#include <string>

namespace tdhfixture {

class ProviderSet {
 public:
  ProviderSet();
  ~ProviderSet();
  ProviderSet(const ProviderSet &) = delete;
  ProviderSet &operator=(const ProviderSet &) = delete;

  // Registers a provider; lpszGuid in braced form. FALSE when the registry refuses.
  bool Add(const std::wstring &strGuid, const std::wstring &strName, bool bMof);
  const std::wstring &Root() const { return strRoot_; }

 private:
  std::wstring strRoot_;
};

// Sets an environment variable of this process for a scope, restoring the old state.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const wchar_t *lpszName, const std::wstring &strValue);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment &) = delete;
  ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

 private:
  std::wstring strName_;
  std::wstring strOld_;
  bool bHadOld_;
};

// "{00000000-0000-0000-0000-0000000000nn}"-style GUID text for a number, with a tag in the
// first group so that different sets do not collide.
std::wstring NumberedGuid(unsigned tag, unsigned number);

}  // namespace tdhfixture
