/* A tdh.dll that answers TdhEnumerateProviders from a script, honestly or not, and watches
 * the program's provider block. Placed as tdh.dll beside a copy of Provenum.
 *
 * FAKETDH_SIZES="n1,n2,...": the k-th call answers ERROR_INSUFFICIENT_BUFFER with size nk.
 * After the script, the list below: a buffer too small for it (or none) is asked for the
 * list's size; a large enough one receives the list, its size stored through the second
 * argument, and ERROR_SUCCESS.
 *
 * The list holds FAKETDH_RECORDS records (none unless set), record k naming "Fake-k" (schema
 * source k mod 2, GUID {0000000k-0000-4000-8000-0000000000FA}), the names after the records;
 * with FAKETDH_GROW=n, the k-th call (k = 0, 1, ...) finds min(k, n) records more, so that the
 * list grows between each of the first n + 1 calls.
 * What it may claim instead:
 *   FAKETDH_COUNT=n         NumberOfProviders is n, whatever the records
 *   FAKETDH_OFFSET=n        the first record's name offset is n
 *   FAKETDH_OFFSET=end+n    ... the list's size plus n
 *   FAKETDH_UNTERMINATED=1  the list ends right after the last name's characters, before its NUL
 *   FAKETDH_FILLED=n        the size stored on success is n, not the list's
 * and how it may answer instead:
 *   FAKETDH_STATUS=n              every call returns n and touches nothing
 *   FAKETDH_ANSWER=empty-success  every call returns ERROR_SUCCESS and touches nothing
 *   FAKETDH_ANSWER=grow+n         every call asks for the size it was given plus n (64 when
 *                                 it was given less than 64)
 *
 * The program's imports of malloc, realloc and free (msvcrt.dll) are routed through this library,
 * which writes to standard error, for the test to see:
 *   "fake tdh: realloc asked for 0 bytes"   a request the allocator answers by releasing
 *   "fake tdh: block released twice"       free of a block already released (not passed on)
 *   "fake tdh: block never released"       a block of the list still held at process end */
#include <windows.h>
#include <tdh.h>

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_BLOCKS 64
#define MAX_RECORDS 8

typedef void *(__cdecl *MallocFn)(size_t);
typedef void *(__cdecl *ReallocFn)(void *, size_t);
typedef void(__cdecl *FreeFn)(void *);

static MallocFn pRealMalloc;
static ReallocFn pRealRealloc;
static FreeFn pRealFree;
static unsigned uCalls;

/* Blocks that the allocator handed out, whether each is still held, and whether realloc
 * made it (the provider list; malloc's blocks include the start-up code's, kept for good). */
static struct {
  void *p;
  BOOL bHeld;
  BOOL bList;
} Blocks[MAX_BLOCKS];

static void Report(const char *lpszText) {
  DWORD cbWritten = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), lpszText, (DWORD)strlen(lpszText), &cbWritten, NULL);
}

static int FindBlock(const void *p) {
  int i;
  for (i = 0; i < MAX_BLOCKS; ++i)
    if (Blocks[i].p == p) return i;
  return -1;
}

static void NoteBlock(void *p, BOOL bHeld, BOOL bList) {
  int i = FindBlock(p);
  if (i < 0) i = FindBlock(NULL);
  if (i >= 0) {
    Blocks[i].p = p;
    Blocks[i].bHeld = bHeld;
    Blocks[i].bList = bList;
  }
}

static void *__cdecl WatchedMalloc(size_t cb) {
  void *lpNew = pRealMalloc(cb);
  if (lpNew != NULL) NoteBlock(lpNew, TRUE, FALSE);
  return lpNew;
}

static void *__cdecl WatchedRealloc(void *p, size_t cb) {
  void *lpNew;
  if (cb == 0) Report("fake tdh: realloc asked for 0 bytes\n");
  lpNew = pRealRealloc(p, cb);
  if (p != NULL && (lpNew != NULL || cb == 0) && lpNew != p) NoteBlock(p, FALSE, TRUE);
  if (lpNew != NULL) NoteBlock(lpNew, TRUE, TRUE);
  return lpNew;
}

static void __cdecl WatchedFree(void *p) {
  int i = p != NULL ? FindBlock(p) : -1;
  if (i >= 0 && !Blocks[i].bHeld) {
    Report("fake tdh: block released twice\n");
    return;
  }
  if (i >= 0) Blocks[i].bHeld = FALSE;
  pRealFree(p);
}

/* Points the executable's import of dll!name at the hook; returns what it pointed at. */
static void *RouteImport(const char *lpszDll, const char *lpszName, void *lpHook) {
  BYTE *base = (BYTE *)GetModuleHandleW(NULL);
  IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + ((IMAGE_DOS_HEADER *)base)->e_lfanew);
  IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  IMAGE_IMPORT_DESCRIPTOR *imp = (IMAGE_IMPORT_DESCRIPTOR *)(base + dir.VirtualAddress);
  for (; dir.VirtualAddress != 0 && imp->Name != 0; ++imp) {
    IMAGE_THUNK_DATA *names, *slots;
    if (_stricmp((const char *)(base + imp->Name), lpszDll) != 0) continue;
    names = (IMAGE_THUNK_DATA *)(base + imp->OriginalFirstThunk);
    slots = (IMAGE_THUNK_DATA *)(base + imp->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      DWORD dwOld;
      void *lpOld;
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      if (strcmp((const char *)((IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData))->Name, lpszName) != 0)
        continue;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &dwOld);
      lpOld = (void *)slots->u1.Function;
      slots->u1.Function = (DWORD_PTR)lpHook;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, dwOld, &dwOld);
      return lpOld;
    }
  }
  return NULL;
}

/* The value of a knob; empty when it is not set. */
static const char *Knob(const char *lpszName, char *lpszValue, DWORD cchValue) {
  DWORD cch = GetEnvironmentVariableA(lpszName, lpszValue, cchValue);
  if (cch == 0 || cch >= cchValue) lpszValue[0] = '\0';
  return lpszValue;
}

/* A number knob, or dflt when it is not set. */
static ULONG NumberKnob(const char *lpszName, ULONG dflt) {
  char szValue[64];
  return *Knob(lpszName, szValue, sizeof szValue) != '\0' ? strtoul(szValue, NULL, 0) : dflt;
}

/* The k-th size of the script, FALSE past its end. */
static BOOL ScriptedSize(unsigned k, ULONG *pSize) {
  char szScript[256];
  char *lpszAt = (char *)Knob("FAKETDH_SIZES", szScript, sizeof szScript);
  if (*lpszAt == '\0') return FALSE;
  for (;;) {
    char *lpszEnd;
    unsigned long value = strtoul(lpszAt, &lpszEnd, 0);
    if (lpszEnd == lpszAt) return FALSE;
    if (k-- == 0) {
      *pSize = value;
      return TRUE;
    }
    if (*lpszEnd != ',') return FALSE;
    lpszAt = lpszEnd + 1;
  }
}

/* The list as the knobs describe it, made in buffer (when not NULL); returns its size. */
static ULONG MakeList(BYTE *buffer, unsigned uCall) {
  ULONG cGrow = NumberKnob("FAKETDH_GROW", 0);
  ULONG cRecords = NumberKnob("FAKETDH_RECORDS", 0) + (uCall < cGrow ? uCall : cGrow);
  ULONG cbList, cbNames = 0, k;
  char szOffset[64];
  if (cRecords > MAX_RECORDS) cRecords = MAX_RECORDS;
  for (k = 0; k < cRecords; ++k) cbNames += 7 * sizeof(WCHAR); /* "Fake-k" and its NUL */
  cbList = offsetof(PROVIDER_ENUMERATION_INFO, TraceProviderInfoArray) + cRecords * sizeof(TRACE_PROVIDER_INFO) + cbNames;
  if (cRecords > 0 && NumberKnob("FAKETDH_UNTERMINATED", 0) != 0) cbList -= sizeof(WCHAR);
  if (buffer != NULL) {
    PROVIDER_ENUMERATION_INFO *pList = (PROVIDER_ENUMERATION_INFO *)buffer;
    ULONG cbName = offsetof(PROVIDER_ENUMERATION_INFO, TraceProviderInfoArray) + cRecords * sizeof(TRACE_PROVIDER_INFO);
    pList->NumberOfProviders = NumberKnob("FAKETDH_COUNT", cRecords);
    pList->Padding = 0;
    for (k = 0; k < cRecords; ++k, cbName += 7 * sizeof(WCHAR)) {
      TRACE_PROVIDER_INFO *pRecord = &pList->TraceProviderInfoArray[k];
      WCHAR name[7] = {L'F', L'a', L'k', L'e', L'-', (WCHAR)(L'0' + k), L'\0'};
      memset(&pRecord->ProviderGuid, 0, sizeof pRecord->ProviderGuid);
      pRecord->ProviderGuid.Data1 = k;
      pRecord->ProviderGuid.Data3 = 0x4000;
      pRecord->ProviderGuid.Data4[0] = 0x80;
      pRecord->ProviderGuid.Data4[7] = 0xFA;
      pRecord->SchemaSource = k % 2;
      pRecord->ProviderNameOffset = cbName;
      memcpy(buffer + cbName, name, cbName + sizeof name <= cbList ? sizeof name : cbList - cbName);
    }
    Knob("FAKETDH_OFFSET", szOffset, sizeof szOffset);
    if (cRecords > 0 && szOffset[0] != '\0')
      pList->TraceProviderInfoArray[0].ProviderNameOffset =
          strncmp(szOffset, "end+", 4) == 0 ? cbList + strtoul(szOffset + 4, NULL, 0) : strtoul(szOffset, NULL, 0);
  }
  return cbList;
}

ULONG __stdcall TdhEnumerateProviders(PROVIDER_ENUMERATION_INFO *pBuffer, ULONG *pBufferSize) {
  char szAnswer[64];
  ULONG cbScripted, cbList;
  unsigned uCall = uCalls++;
  if (*Knob("FAKETDH_STATUS", szAnswer, sizeof szAnswer) != '\0') return strtoul(szAnswer, NULL, 0);
  if (pBufferSize == NULL) return ERROR_INVALID_PARAMETER;
  if (ScriptedSize(uCall, &cbScripted)) {
    *pBufferSize = cbScripted;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  Knob("FAKETDH_ANSWER", szAnswer, sizeof szAnswer);
  if (strcmp(szAnswer, "empty-success") == 0) return ERROR_SUCCESS;
  if (strncmp(szAnswer, "grow+", 5) == 0) {
    *pBufferSize = *pBufferSize < 64 ? 64 : *pBufferSize + strtoul(szAnswer + 5, NULL, 0);
    return ERROR_INSUFFICIENT_BUFFER;
  }
  cbList = MakeList(NULL, uCall);
  if (pBuffer == NULL || *pBufferSize < cbList) {
    *pBufferSize = cbList;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  MakeList((BYTE *)pBuffer, uCall);
  *pBufferSize = NumberKnob("FAKETDH_FILLED", cbList);
  return ERROR_SUCCESS;
}

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  (void)hInstance;
  (void)lpReserved;
  if (dwReason == DLL_PROCESS_ATTACH) {
    pRealMalloc = (MallocFn)RouteImport("msvcrt.dll", "malloc", (void *)WatchedMalloc);
    pRealRealloc = (ReallocFn)RouteImport("msvcrt.dll", "realloc", (void *)WatchedRealloc);
    pRealFree = (FreeFn)RouteImport("msvcrt.dll", "free", (void *)WatchedFree);
    if (pRealRealloc == NULL || pRealFree == NULL) Report("fake tdh: realloc and free not found\n");
    if (pRealMalloc == NULL) pRealMalloc = malloc;
    if (pRealRealloc == NULL) pRealRealloc = realloc;
    if (pRealFree == NULL) pRealFree = free;
  } else if (dwReason == DLL_PROCESS_DETACH) {
    int i;
    for (i = 0; i < MAX_BLOCKS; ++i)
      if (Blocks[i].p != NULL && Blocks[i].bHeld && Blocks[i].bList) Report("fake tdh: block never released\n");
  }
  return TRUE;
}
