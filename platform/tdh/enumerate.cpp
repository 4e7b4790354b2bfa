// TdhEnumerateProviders: the registered providers in the platform's layout.
#include <windows.h>
#include <tdh.h>

#include <cstddef>
#include <cstring>

#include "kept_list.h"
#include "provider_list.h"
#include "tdh_private.h"

namespace {

using tdhstandin::Provider;

ULONG BytesNeeded(const std::vector<Provider> &providers) {
  ULONG cbNeeded = offsetof(PROVIDER_ENUMERATION_INFO, TraceProviderInfoArray) +
                   (ULONG)(providers.size() * sizeof(TRACE_PROVIDER_INFO));
  for (const Provider &provider : providers)
    cbNeeded += (ULONG)((provider.name.size() + 1) * sizeof(wchar_t));
  return cbNeeded;
}

// The header, the records, then the names, each record pointing at its name.
void FillBuffer(const std::vector<Provider> &providers, PROVIDER_ENUMERATION_INFO *pInfo) {
  pInfo->NumberOfProviders = (ULONG)providers.size();
  pInfo->Padding = 0;
  ULONG cbOffset = offsetof(PROVIDER_ENUMERATION_INFO, TraceProviderInfoArray) +
                   (ULONG)(providers.size() * sizeof(TRACE_PROVIDER_INFO));
  for (size_t i = 0; i < providers.size(); ++i) {
    TRACE_PROVIDER_INFO *pRecord = &pInfo->TraceProviderInfoArray[i];
    pRecord->ProviderGuid = providers[i].guid;
    pRecord->SchemaSource = providers[i].schemaSource;
    pRecord->ProviderNameOffset = cbOffset;
    size_t cbName = (providers[i].name.size() + 1) * sizeof(wchar_t);
    std::memcpy((BYTE *)pInfo + cbOffset, providers[i].name.c_str(), cbName);
    cbOffset += (ULONG)cbName;
  }
}

// The registered providers (kept from an earlier call when the registry has not changed
// since, unless TDHSTANDIN_CACHE is 0), then those TDHSTANDIN_GROW adds to this call.
tdhstandin::ProviderList CurrentProviders() {
  tdhstandin::ProviderKeys keys = tdhstandin::CurrentProviderKeys();
  tdhstandin::ProviderList registered =
      tdhstandin::KeepingLists() ? tdhstandin::KeptOrFreshProviders(keys)
                                 : std::make_shared<const std::vector<Provider>>(tdhstandin::ReadProviders(keys));
  std::vector<Provider> grown = tdhstandin::GrownProviders();
  if (grown.empty()) return registered;
  auto all = std::make_shared<std::vector<Provider>>(*registered);
  all->insert(all->end(), grown.begin(), grown.end());
  return all;
}

}  // namespace

/***********************************************************************
 *      TdhEnumerateProviders (tdh.@)
 *
 * Fills pBuffer with the registered providers. A call that finds the registry as an earlier
 * call left it answers from the list that call read. Returns ERROR_SUCCESS;
 * ERROR_INSUFFICIENT_BUFFER with the size needed in *pBufferSize when *pBufferSize is too
 * small (or smaller than TDHSTANDIN_NEED asks); ERROR_INVALID_PARAMETER for a NULL pBufferSize or a NULL pBuffer with a nonzero
 * size; or the status that TDHSTANDIN_STATUS forces. Outside Wine, the platform's own routine.
 */
extern "C" ULONG __stdcall TdhEnumerateProviders(PPROVIDER_ENUMERATION_INFO pBuffer, ULONG *pBufferSize) {
  if (tdhstandin::pfnPlatformEnumerate != nullptr)
    return tdhstandin::pfnPlatformEnumerate(pBuffer, pBufferSize);

  ULONG ulForced = 0;
  if (tdhstandin::ForcedStatus(&ulForced)) return ulForced;
  if (pBufferSize == nullptr || (pBuffer == nullptr && *pBufferSize != 0))
    return ERROR_INVALID_PARAMETER;

  tdhstandin::ProviderList list = CurrentProviders();
  const std::vector<Provider> &providers = *list;
  ULONG cbNeeded = BytesNeeded(providers);
  ULONG cbForced = 0;
  if (tdhstandin::ForcedSize(&cbForced) && cbForced > cbNeeded) cbNeeded = cbForced;
  if (*pBufferSize < cbNeeded) {
    *pBufferSize = cbNeeded;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  FillBuffer(providers, pBuffer);
  return ERROR_SUCCESS;
}
