// Provenum: lists the event-tracing providers registered on the machine, with a count of
// those described by a MOF class and those described by a manifest.
#include <windows.h>
#include <objbase.h>
#include <tdh.h>

#include <cstdio>
#include <cstdlib>

#include "nameplate32.h"

namespace {

constexpr DWORD kBannerFormat = 8;

enum TextId : UINT {
  kStarted = 101,
  kDone = 102,
  kAllocationFailed = 103,
  kEnumerationFailed = 104,
  kGuidTextFailed = 105,
  kProvider = 106,
  kMofSource = 107,
  kManifestSource = 108,
  kSummary = 109,
};

// Shown where a time stamp could not be made.
const wchar_t kNoTimeStamp[] = L"(time not available)";

LPCWSTR Text(UINT iStringId) { return NMPL_GetUnicodeStringPointer(nullptr, iStringId, nullptr); }

// Asks for the list until it fits in the block; the block, grown with realloc, is left in
// *ppProviders even when a later step fails. Returns the last status of the platform.
ULONG FetchProviders(PROVIDER_ENUMERATION_INFO **ppProviders) {
  DWORD dwBufferSize = 0;
  ULONG status = TdhEnumerateProviders(*ppProviders, &dwBufferSize);
  while (status == ERROR_INSUFFICIENT_BUFFER) {
    void *lpNewBlock = realloc(*ppProviders, dwBufferSize);
    if (lpNewBlock == nullptr) {
      wprintf(Text(kAllocationFailed), dwBufferSize);
      return status;
    }
    *ppProviders = (PROVIDER_ENUMERATION_INFO *)lpNewBlock;
    status = TdhEnumerateProviders(*ppProviders, &dwBufferSize);
  }
  if (status != ERROR_SUCCESS) wprintf(Text(kEnumerationFailed), status);
  return status;
}

// Prints every provider of the list and the counts; stops at a GUID that cannot be shown.
void PrintProviders(const PROVIDER_ENUMERATION_INFO *pProviders) {
  ULONG ulMofCount = 0;
  ULONG ulManifestCount = 0;
  for (ULONG i = 0; i < pProviders->NumberOfProviders; ++i) {
    const TRACE_PROVIDER_INFO &provider = pProviders->TraceProviderInfoArray[i];
    LPOLESTR lpStringGuid = nullptr;
    HRESULT hr = StringFromCLSID(provider.ProviderGuid, &lpStringGuid);
    if (FAILED(hr)) {
      wprintf(Text(kGuidTextFailed), hr);
      return;
    }
    UINT iSourceText = provider.SchemaSource != 0 ? kMofSource : kManifestSource;
    LPCWSTR lpszName = (LPCWSTR)((const BYTE *)pProviders + provider.ProviderNameOffset);
    wprintf(Text(kProvider), lpszName, lpStringGuid, Text(iSourceText));
    CoTaskMemFree(lpStringGuid);
    if (provider.SchemaSource != 0)
      ++ulMofCount;
    else
      ++ulManifestCount;
  }
  wprintf(Text(kSummary), pProviders->NumberOfProviders, ulMofCount, ulManifestCount);
}

}  // namespace

int wmain(int argc, wchar_t **argv, wchar_t **) {
  LPCWSTR lpszPath = argc > 0 ? argv[0] : nullptr;
  LPCWSTR lpszProgramId = NMPL_ProgramIDFromArgV_StdCall(lpszPath);
  LPCWSTR lpszStarted = NMPL_FormatCurrentTime(kBannerFormat, FALSE);
  wprintf(Text(kStarted), lpszProgramId, lpszStarted != nullptr ? lpszStarted : kNoTimeStamp);

  PROVIDER_ENUMERATION_INFO *pProviders = nullptr;
  ULONG status = FetchProviders(&pProviders);
  if (status == ERROR_SUCCESS) PrintProviders(pProviders);
  if (pProviders != nullptr) {
    free(pProviders);
    pProviders = nullptr;
  }

  wprintf(Text(kDone), lpszProgramId);
  return (int)status;
}
