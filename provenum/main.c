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

#include <stdarg.h>
#include <stddef.h>
#include <stdlib.h>
#include <wchar.h>

#include "block_size.h"
#include "formatstrings.h"
#include "nameplate32.h"
#include "wideout.h"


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

/* The most calls made for the list. Each ERROR_INSUFFICIENT_BUFFER after the first means
 * that the list grew between two calls; a platform that still asks after this many is not
 * going to give one. */
#define MAX_LIST_CALLS 64

/* The provider list and what is known of it. */
typedef struct {
  PROVIDER_ENUMERATION_INFO *pList; /* the block, from realloc; NULL until one is made */
  ULONG cbBlock;                    /* the block's size */
  ULONG cbList;                     /* the bytes of it that the platform filled */
  WCHAR wszDamage[160];             /* what is wrong with the list when it cannot be used */
} ProviderList;

/* Notes why the list cannot be used; returns ERROR_INVALID_DATA, the status that follows. */
static ULONG Damaged(ProviderList *pProviders, LPCWSTR lpszFormat, ...) {
  va_list args;
  va_start(args, lpszFormat);
  _vsnwprintf(pProviders->wszDamage, ARRAYSIZE(pProviders->wszDamage) - 1, lpszFormat, args);
  va_end(args);
  pProviders->wszDamage[ARRAYSIZE(pProviders->wszDamage) - 1] = L'\0';
  return ERROR_INVALID_DATA;
}

/* Asks for the list until it fits in the block; the block, grown with realloc, is left in
 * pProviders->pList even when a later step fails. Returns the last status of the platform,
 * or ERROR_INVALID_DATA (the reason in wszDamage) when the platform's answers cannot be a list:
 * it asks again for no more than the block already holds, keeps asking past MAX_LIST_CALLS,
 * or reports success without a block or with more bytes than the block holds.
 * A size smaller than a list's header is refused like a failed allocation: no list fits in
 * it, and realloc of 0 bytes would release the block that pList still names. */
static ULONG FetchProviders(ProviderList *pProviders) {
  ULONG dwBufferSize = 0;
  unsigned cCalls = 1;
  ULONG status = TdhEnumerateProviders(pProviders->pList, &dwBufferSize);
  while (status == ERROR_INSUFFICIENT_BUFFER) {
    void *lpNewBlock;
    if (pProviders->pList != NULL && dwBufferSize >= LIST_HEADER_BYTES && dwBufferSize <= pProviders->cbBlock)
      return Damaged(pProviders, L"TdhEnumerateProviders asked for %lu bytes, but was given %lu", dwBufferSize,
                     pProviders->cbBlock);
    if (cCalls == MAX_LIST_CALLS)
      return Damaged(pProviders, L"TdhEnumerateProviders still asked for more after %u calls", cCalls);
    lpNewBlock = dwBufferSize >= LIST_HEADER_BYTES ? realloc(pProviders->pList, dwBufferSize) : NULL;
    if (lpNewBlock == NULL) {
      WideOutPrintf(Text(TEXT_ALLOCATION_FAILED), dwBufferSize);
      return status;
    }
    pProviders->pList = (PROVIDER_ENUMERATION_INFO *)lpNewBlock;
    pProviders->cbBlock = dwBufferSize;
    status = TdhEnumerateProviders(pProviders->pList, &dwBufferSize);
    ++cCalls;
  }
  if (status != ERROR_SUCCESS) {
    WideOutPrintf(Text(TEXT_ENUMERATION_FAILED), status);
    return status;
  }
  if (pProviders->pList == NULL) return Damaged(pProviders, L"TdhEnumerateProviders succeeded without a block");
  if (dwBufferSize > pProviders->cbBlock)
    return Damaged(pProviders, L"TdhEnumerateProviders filled %lu bytes of a block of %lu", dwBufferSize,
                   pProviders->cbBlock);
  pProviders->cbList = dwBufferSize;
  return ERROR_SUCCESS;
}

/* TRUE when a NUL character ends the name at lpName before cbLeft bytes are read. */
static BOOL NameEnds(const BYTE *lpName, ULONG cbLeft) {
  ULONG cb;
  for (cb = 0; cbLeft - cb >= sizeof(WCHAR); cb += sizeof(WCHAR))
    if (lpName[cb] == 0 && lpName[cb + 1] == 0) return TRUE;
  return FALSE;
}

/* Checks the filled list against its size: the count's records and every name with its
 * NUL lie within it. Returns ERROR_SUCCESS, or ERROR_INVALID_DATA with the reason. */
static ULONG CheckProviders(ProviderList *pProviders) {
  const PROVIDER_ENUMERATION_INFO *pList = pProviders->pList;
  SIZE_T cbRecords;
  ULONG i;
  if (pProviders->cbList < LIST_HEADER_BYTES)
    return Damaged(pProviders, L"the list of %lu bytes has no room for its count", pProviders->cbList);
  if (!BlockBytes(pList->NumberOfProviders, sizeof(TRACE_PROVIDER_INFO), LIST_HEADER_BYTES, &cbRecords) ||
      cbRecords > pProviders->cbList)
    return Damaged(pProviders, L"the list of %lu bytes counts %lu providers", pProviders->cbList,
                   pList->NumberOfProviders);
  for (i = 0; i < pList->NumberOfProviders; ++i) {
    ULONG cbOffset = pList->TraceProviderInfoArray[i].ProviderNameOffset;
    if (cbOffset >= pProviders->cbList || !NameEnds((const BYTE *)pList + cbOffset, pProviders->cbList - cbOffset))
      return Damaged(pProviders, L"the name of provider %lu (at offset %lu) does not end within the list of %lu bytes",
                     i, cbOffset, pProviders->cbList);
  }
  return ERROR_SUCCESS;
}

/* Writes text to standard error, standard output's gathered text first so that the order
 * holds when both go to one place. */
static void Complain(LPCWSTR lpszText) {
  WideOutFlush();
  WideOutWrite(GetStdHandle(STD_ERROR_HANDLE), lpszText, wcslen(lpszText));
}

/* Prints every provider of the checked list and the counts; stops at a GUID that cannot be
 * shown, and when standard output can no longer be written. */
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
    if (WideOutError() != 0) return;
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
  ProviderList providers = {NULL, 0, 0, {0}};
  ULONG status = ERROR_SUCCESS;
  (void)envp;

  lpszProgramId = NMPL_ProgramIDFromArgV_StdCall(lpszPath);
  lpszStarted = NMPL_FormatCurrentTime(FMTSTR_BANNER_TIME, FALSE);
  WideOutPrintf(Text(TEXT_STARTED), lpszProgramId, lpszStarted != NULL ? lpszStarted : wszNoTimeStamp);

  if (WideOutError() == 0) {
    status = FetchProviders(&providers);
    if (status == ERROR_SUCCESS) status = CheckProviders(&providers);
    if (status == ERROR_SUCCESS) PrintProviders(providers.pList);
  }
  if (status == ERROR_INVALID_DATA && providers.wszDamage[0] != L'\0') {
    Complain(lpszProgramId);
    Complain(L": the provider list cannot be used: ");
    Complain(providers.wszDamage);
    Complain(L" (error 13, the data is invalid).\n");
  }
  if (providers.pList != NULL) {
    free(providers.pList);
    providers.pList = NULL;
  }

  if (WideOutError() == 0) {
    WideOutPrintf(Text(TEXT_DONE), lpszProgramId);
    WideOutFlush();
  }
  /* Output that could not be written ends the run with the write's error. */
  if (WideOutError() != 0) {
    WideOutReportError(lpszProgramId);
    return (int)WideOutError();
  }
  return (int)status;
}
