/* A tdh.dll that answers TdhEnumerateProviders from a script and watches the program's
 * provider block. Placed as tdh.dll beside a copy of Provenum.
 *
 * FAKETDH_SIZES="n1,n2,...": the k-th call answers ERROR_INSUFFICIENT_BUFFER with size nk;
 * after the list, a buffer of at least 8 bytes receives an empty list (ERROR_SUCCESS), a
 * smaller one is asked for 8 bytes.
 *
 * The program's imports of malloc, realloc and free (msvcrt.dll) are routed through this library,
 * which writes to standard error, for the test to see:
 *   "fake tdh: realloc asked for 0 bytes"   a request the allocator answers by releasing
 *   "fake tdh: block released twice"       free of a block already released (not passed on)
 *   "fake tdh: block never released"       a block of the list still held at process end */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_SCRIPT 16
#define MAX_BLOCKS 64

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

/* The k-th size of the script, FALSE past its end. */
static BOOL ScriptedSize(unsigned k, ULONG *pSize) {
  char szScript[256];
  char *lpszAt = szScript;
  DWORD cch = GetEnvironmentVariableA("FAKETDH_SIZES", szScript, sizeof szScript);
  if (cch == 0 || cch >= sizeof szScript) return FALSE;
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

ULONG __stdcall TdhEnumerateProviders(void *pBuffer, ULONG *pBufferSize) {
  ULONG cbScripted;
  if (pBufferSize == NULL) return ERROR_INVALID_PARAMETER;
  if (ScriptedSize(uCalls++, &cbScripted)) {
    *pBufferSize = cbScripted;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  if (pBuffer == NULL || *pBufferSize < 8) {
    *pBufferSize = 8;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  memset(pBuffer, 0, 8); /* NumberOfProviders and Reserved */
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
