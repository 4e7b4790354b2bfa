// The test build's knobs (see the README's table).
#include "test_knobs.h"

#include <cwchar>
#include <cwctype>

namespace tdhstandin {
namespace {

INIT_ONCE knobsOnce = INIT_ONCE_STATIC_INIT;
TestKnobs knobs;
volatile LONG lCalls = 0;  // calls that asked for GrownProviders

// The value of an environment variable of the process, empty when it is not set.
std::wstring Environment(const wchar_t *lpszName) {
  wchar_t wszValue[512];
  DWORD cchValue = GetEnvironmentVariableW(lpszName, wszValue, ARRAYSIZE(wszValue));
  if (cchValue == 0 || cchValue >= ARRAYSIZE(wszValue)) return std::wstring();
  return std::wstring(wszValue, cchValue);
}

// Reads "123" or "0x7B"; false for anything else.
bool ParseNumber(const std::wstring &strText, ULONG *lpValue) {
  if (strText.empty()) return false;
  wchar_t *lpEnd = nullptr;
  bool bHex = strText.size() > 2 && strText[0] == L'0' && towlower(strText[1]) == L'x';
  unsigned long ulValue = wcstoul(strText.c_str() + (bHex ? 2 : 0), &lpEnd, bHex ? 16 : 10);
  if (lpEnd == nullptr || *lpEnd != 0) return false;
  *lpValue = ulValue;
  return true;
}

BOOL CALLBACK ReadKnobs(PINIT_ONCE, PVOID, PVOID *) {
  knobs.strRoot = Environment(L"TDHSTANDIN_ROOT");
  knobs.bForceStatus = ParseNumber(Environment(L"TDHSTANDIN_STATUS"), &knobs.ulForcedStatus);
  if (!ParseNumber(Environment(L"TDHSTANDIN_NEED"), &knobs.cbAtLeast)) knobs.cbAtLeast = 0;
  if (!ParseNumber(Environment(L"TDHSTANDIN_GROW"), &knobs.cGrowCalls)) knobs.cGrowCalls = 0;
  ULONG ulCache = 1;
  knobs.bKeepLists = !ParseNumber(Environment(L"TDHSTANDIN_CACHE"), &ulCache) || ulCache != 0;
  knobs.strPlatform = Environment(L"TDHSTANDIN_PLATFORM");
  return TRUE;
}

}  // namespace

const TestKnobs &Knobs() {
  InitOnceExecuteOnce(&knobsOnce, ReadKnobs, nullptr, nullptr);
  return knobs;
}

// The k-th call (k = 1, 2, ...) sees min(k - 1, n) grown providers.
std::vector<Provider> GrownProviders() {
  std::vector<Provider> providers;
  ULONG cGrowCalls = Knobs().cGrowCalls;
  if (cGrowCalls == 0) return providers;
  ULONG ulCallNumber = (ULONG)InterlockedIncrement(&lCalls);
  ULONG ulExtra = ulCallNumber - 1 < cGrowCalls ? ulCallNumber - 1 : cGrowCalls;
  for (ULONG k = 1; k <= ulExtra; ++k) {
    Provider provider{};
    provider.guid.Data4[7] = (BYTE)k;
    provider.guid.Data4[6] = (BYTE)(k >> 8);
    provider.name = L"Grown provider " + std::to_wstring(k);
    providers.push_back(provider);
  }
  return providers;
}

}  // namespace tdhstandin
