/* Provenum: lists the event-tracing providers registered on the machine, with a count of
 * those described by a MOF class and those described by a manifest.
 *
 * Written in C on purpose: the C++ library's headers switch the print routines to MinGW's
 * own, which read %s in a wide format as a narrow string; the run-time library's wide
 * formatting reads it as a wide one, as the texts expect. The texts go out through
 * WideOutPrintf, which loses no character whatever the locale. */
#include <windows.h>
#include <objbase.h>
#include <tdh.h>

#include <stddef.h>
#include <stdlib.h>

#include "nameplate32.h"
#include "wideout.h"

#define BANNER_FORMAT 8

enum TextId {
  TEXT_STARTED = 101,
  TEXT_DONE = 102,
  TEXT_ALLOCATION_FAILED = 103,
  TEXT_ENUMERATION_FAILED = 104,
  TEXT_GUID_TEXT_FAILED = 105,
  TEXT_PROVIDER = 106,
  TEXT_MOF_SOURCE = 107,
  TEXT_MANIFEST_SOURCE = 108,
  TEXT_SUMMARY = 109
};

/* Shown where a time stamp could not be made. */
static const wchar_t wszNoTimeStamp[] = L"(time not available)";

static LPCWSTR Text(UINT iStringId) { return NMPL_GetUnicodeStringPointer(NULL, iStringId, NULL); }

/* The least a list takes: its count and reserved word, with no provider. */
#define LIST_HEADER_BYTES offsetof(PROVIDER_ENUMERATION_INFO, TraceProviderInfoArray)

/* Asks for the list until it fits in the block; the block, grown with realloc, is left in
 * *ppProviders even when a later step fails. Returns the last status of the platform.
 * A size smaller than a list's header is refused like a failed allocation: no list fits in
 * it, and realloc of 0 bytes would release the block that *ppProviders still names. */
static ULONG FetchProviders(PROVIDER_ENUMERATION_INFO **ppProviders) {
  ULONG dwBufferSize = 0;
  ULONG status = TdhEnumerateProviders(*ppProviders, &dwBufferSize);
  while (status == ERROR_INSUFFICIENT_BUFFER) {
    void *lpNewBlock = dwBufferSize >= LIST_HEADER_BYTES ? realloc(*ppProviders, dwBufferSize) : NULL;
    if (lpNewBlock == NULL) {
      WideOutPrintf(Text(TEXT_ALLOCATION_FAILED), dwBufferSize);
      return status;
    }
    *ppProviders = (PROVIDER_ENUMERATION_INFO *)lpNewBlock;
    status = TdhEnumerateProviders(*ppProviders, &dwBufferSize);
  }
  if (status != ERROR_SUCCESS) WideOutPrintf(Text(TEXT_ENUMERATION_FAILED), status);
  return status;
}

/* Prints every provider of the list and the counts; stops at a GUID that cannot be shown. */
static void PrintProviders(const PROVIDER_ENUMERATION_INFO *pProviders) {
  ULONG ulMofCount = 0;
  ULONG ulManifestCount = 0;
  ULONG i;
  for (i = 0; i < pProviders->NumberOfProviders; ++i) {
    const TRACE_PROVIDER_INFO *pProvider = &pProviders->TraceProviderInfoArray[i];
    LPOLESTR lpStringGuid = NULL;
    HRESULT hr = StringFromCLSID(&pProvider->ProviderGuid, &lpStringGuid);
    UINT iSourceText;
    if (FAILED(hr)) {
      WideOutPrintf(Text(TEXT_GUID_TEXT_FAILED), hr);
      return;
    }
    iSourceText = pProvider->SchemaSource != 0 ? TEXT_MOF_SOURCE : TEXT_MANIFEST_SOURCE;
    WideOutPrintf(Text(TEXT_PROVIDER), (LPCWSTR)((const BYTE *)pProviders + pProvider->ProviderNameOffset),
                  lpStringGuid, Text(iSourceText));
    CoTaskMemFree(lpStringGuid);
    if (pProvider->SchemaSource != 0)
      ++ulMofCount;
    else
      ++ulManifestCount;
  }
  WideOutPrintf(Text(TEXT_SUMMARY), pProviders->NumberOfProviders, ulMofCount, ulManifestCount);
}

int wmain(int argc, wchar_t **argv, wchar_t **envp) {
  LPCWSTR lpszPath = argc > 0 ? argv[0] : NULL;
  LPCWSTR lpszProgramId, lpszStarted;
  PROVIDER_ENUMERATION_INFO *pProviders = NULL;
  ULONG status;
  (void)envp;

  lpszProgramId = NMPL_ProgramIDFromArgV_StdCall(lpszPath);
  lpszStarted = NMPL_FormatCurrentTime(BANNER_FORMAT, FALSE);
  WideOutPrintf(Text(TEXT_STARTED), lpszProgramId, lpszStarted != NULL ? lpszStarted : wszNoTimeStamp);

  status = FetchProviders(&pProviders);
  if (status == ERROR_SUCCESS) PrintProviders(pProviders);
  if (pProviders != NULL) {
    free(pProviders);
    pProviders = NULL;
  }

  WideOutPrintf(Text(TEXT_DONE), lpszProgramId);
  WideOutFlush();
  return (int)status;
}
