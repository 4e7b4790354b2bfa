// TdhEnumerateProviders: the registered providers in the platform's layout.
#include <windows.h>
#include <tdh.h>

#include <cstddef>
#include <cstring>
#include <new>

#include "block_size.h"
#include "kept_list.h"
#include "provider_list.h"
#include "tdh_private.h"

namespace {

using tdhstandin::Provider;

const ULONG kHeaderBytes = offsetof(PROVIDER_ENUMERATION_INFO, TraceProviderInfoArray);

static_assert(sizeof(SIZE_T) == sizeof(ULONG), "a block size is a ULONG");

// The bytes the list takes: false when they do not fit.
bool BytesNeeded(const std::vector<Provider> &providers, ULONG *pcbNeeded) {
  SIZE_T cb = 0;
  if (!BlockBytes(providers.size(), sizeof(TRACE_PROVIDER_INFO), kHeaderBytes, &cb)) return false;
  for (const Provider &provider : providers)
    if (!BlockBytes(provider.name.size() + 1, sizeof(wchar_t), cb, &cb)) return false;
  *pcbNeeded = (ULONG)cb;
  return true;
}

// The header, the records, then the names, each record pointing at its name.
void FillBuffer(const std::vector<Provider> &providers, PROVIDER_ENUMERATION_INFO *pInfo) {
  pInfo->NumberOfProviders = (ULONG)providers.size();
  pInfo->Padding = 0;
  ULONG cbOffset = kHeaderBytes + (ULONG)(providers.size() * sizeof(TRACE_PROVIDER_INFO));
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

}  // namespace

/***********************************************************************
 *      TdhEnumerateProviders (tdh.@)
 *
 * Fills pBuffer with the registered providers, as they stood at one moment: a list read while
 * the registry changed is read again. A call that finds the registry as an earlier call left
 * it answers from the list that call read. Returns ERROR_SUCCESS; ERROR_INSUFFICIENT_BUFFER
 * with the size needed in *pBufferSize when *pBufferSize is too small; ERROR_INVALID_PARAMETER
 * for a NULL pBufferSize or a NULL pBuffer with a nonzero size; ERROR_BUSY when the registry
 * changed under every reading for five seconds; ERROR_NOT_ENOUGH_MEMORY when the list does not fit.
 * Outside Wine, the platform's own routine.
 */
extern "C" ULONG __stdcall TdhEnumerateProviders(PPROVIDER_ENUMERATION_INFO pBuffer, ULONG *pBufferSize) {
  const tdhstandin::Settings *pSettings = tdhstandin::CurrentSettings();
  if (pSettings == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  if (pSettings->pfnPlatformEnumerate != nullptr) return pSettings->pfnPlatformEnumerate(pBuffer, pBufferSize);
  if (pBufferSize == nullptr || (pBuffer == nullptr && *pBufferSize != 0)) return ERROR_INVALID_PARAMETER;

  tdhstandin::ProviderList list;
  ULONG cbNeeded = 0;
  try {
    list = tdhstandin::SnapshotOfProviders(pSettings->keys, pSettings->bKeepLists);
    if (!list) return ERROR_BUSY;
    if (!BytesNeeded(*list, &cbNeeded)) return ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::bad_alloc &) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  if (*pBufferSize < cbNeeded) {
    *pBufferSize = cbNeeded;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  FillBuffer(*list, pBuffer);
  return ERROR_SUCCESS;
}
