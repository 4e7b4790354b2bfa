#include "testkit/release_seam.h"

#include <cstring>

namespace testkit {

namespace {

// The import-table entries of a loaded image that bind name of dll (imports by name only).
size_t FindSlots(HMODULE hModule, const char* lpszDll, const char* lpszName, void*** rgpSlots,
                 size_t cMax) {
  BYTE* base = (BYTE*)hModule;
  const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)base;
  if (base == nullptr || dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
  const IMAGE_NT_HEADERS32* nt = (const IMAGE_NT_HEADERS32*)(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return 0;
  size_t cFound = 0;
  for (const IMAGE_IMPORT_DESCRIPTOR* d = (const IMAGE_IMPORT_DESCRIPTOR*)(base + dir.VirtualAddress);
       d->Name != 0; ++d) {
    // The loader has overwritten the FirstThunk entries with addresses, so the names can be read
    // only through OriginalFirstThunk; a descriptor without one is skipped.
    if (lstrcmpiA((const char*)(base + d->Name), lpszDll) != 0 || d->OriginalFirstThunk == 0) continue;
    const IMAGE_THUNK_DATA32* names = (const IMAGE_THUNK_DATA32*)(base + d->OriginalFirstThunk);
    IMAGE_THUNK_DATA32* slots = (IMAGE_THUNK_DATA32*)(base + d->FirstThunk);
    // The two arrays run in parallel: entry n of names tells what slot n is bound to.
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) continue;
      const IMAGE_IMPORT_BY_NAME* byName = (const IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData);
      if (strcmp((const char*)byName->Name, lpszName) == 0 && cFound < cMax)
        rgpSlots[cFound++] = (void**)&slots->u1.Function;
    }
  }
  return cFound;
}

void WriteSlot(void** lpSlot, const void* pfn) {
  DWORD dwOld = 0;
  // The import table may lie in a read-only page. The second VirtualProtect puts the old
  // protection back and needs a valid output pointer too, hence dwOld twice.
  VirtualProtect(lpSlot, sizeof *lpSlot, PAGE_READWRITE, &dwOld);
  InterlockedExchangePointer(lpSlot, (void*)pfn);
  VirtualProtect(lpSlot, sizeof *lpSlot, dwOld, &dwOld);
}

// ---- The recorders -------------------------------------------------------------------------

ReleaseSeam* s_lpActive = nullptr;

typedef BOOL(WINAPI* HeapFreeFn)(HANDLE, DWORD, LPVOID);
typedef HLOCAL(WINAPI* LocalFreeFn)(HLOCAL);
typedef HGLOBAL(WINAPI* GlobalFreeFn)(HGLOBAL);
typedef DWORD(WINAPI* FreeAnyHeapBufFn)(void*, HANDLE);

HeapFreeFn s_pfnHeapFree;
LocalFreeFn s_pfnLocalFree;
GlobalFreeFn s_pfnGlobalFree;
FreeAnyHeapBufFn s_pfnFreeAnyHeapBuf;

BOOL WINAPI RecordHeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpBlock) {
  BOOL fResult = s_pfnHeapFree(hHeap, dwFlags, lpBlock);
  ReleaseSeam::Record({Releaser::HeapFree, hHeap, dwFlags, lpBlock, fResult != FALSE});
  return fResult;
}

HLOCAL WINAPI RecordLocalFree(HLOCAL hMem) {
  HLOCAL hResult = s_pfnLocalFree(hMem);
  // LocalFree returns null on success and the handle itself on failure, so null counts as
  // released.
  ReleaseSeam::Record({Releaser::LocalFree, nullptr, 0, hMem, hResult == nullptr});
  return hResult;
}

HGLOBAL WINAPI RecordGlobalFree(HGLOBAL hMem) {
  HGLOBAL hResult = s_pfnGlobalFree(hMem);
  ReleaseSeam::Record({Releaser::GlobalFree, nullptr, 0, hMem, hResult == nullptr});
  return hResult;
}

DWORD WINAPI RecordFreeAnyHeapBuf(void* lpBlock, HANDLE hHeap) {
  DWORD dwResult = s_pfnFreeAnyHeapBuf(lpBlock, hHeap);
  ReleaseSeam::Record({Releaser::FreeAnyHeapBuf, hHeap, 0, lpBlock, dwResult == 0});
  return dwResult;
}

struct Binding {
  const char* lpszDll;
  const char* lpszName;
  const void* pfnRecorder;
  const void** lppfnOriginal;
};

Binding BindingOf(Releaser how) {
  switch (how) {
    case Releaser::HeapFree:
      return {"KERNEL32.dll", "HeapFree", (const void*)&RecordHeapFree, (const void**)&s_pfnHeapFree};
    case Releaser::LocalFree:
      return {"KERNEL32.dll", "LocalFree", (const void*)&RecordLocalFree, (const void**)&s_pfnLocalFree};
    case Releaser::GlobalFree:
      return {"KERNEL32.dll", "GlobalFree", (const void*)&RecordGlobalFree, (const void**)&s_pfnGlobalFree};
    default:
      return {"Basekit32.dll", "_FreeAnyHeapBuf_P6C@8", (const void*)&RecordFreeAnyHeapBuf,
              (const void**)&s_pfnFreeAnyHeapBuf};
  }
}

}  // namespace

ImportPatch::ImportPatch(HMODULE hModule, const char* lpszDll, const char* lpszName,
                         const void* pfnReplacement) {
  m_cSlots = FindSlots(hModule, lpszDll, lpszName, m_rgpSlots, kMaxSlots);
  if (m_cSlots == 0) return;
  // The first slot's value stands for all of them and is written back to each on destruction.
  m_pfnOriginal = *m_rgpSlots[0];
  for (size_t i = 0; i < m_cSlots; ++i) WriteSlot(m_rgpSlots[i], pfnReplacement);
}

ImportPatch::~ImportPatch() {
  for (size_t i = 0; i < m_cSlots; ++i) WriteSlot(m_rgpSlots[i], m_pfnOriginal);
}

ReleaseSeam::ReleaseSeam(HMODULE hModule, std::initializer_list<Releaser> which, size_t cCapacity) {
  if (s_lpActive != nullptr) return;
  // VirtualAlloc keeps the record out of the default heap and zero-fills it, so fReady starts at 0
  // in each entry.
  m_rgEntries = (Entry*)VirtualAlloc(nullptr, cCapacity * sizeof(Entry), MEM_COMMIT | MEM_RESERVE,
                                     PAGE_READWRITE);
  if (m_rgEntries == nullptr) return;
  m_cCapacity = cCapacity;
  s_lpActive = this;
  m_fOk = true;
  for (Releaser how : which) {
    Binding b = BindingOf(how);
    ImportPatch* patch = new ImportPatch(hModule, b.lpszDll, b.lpszName, b.pfnRecorder);
    m_patches.push_back(patch);
    // A routine that the module does not import clears m_fOk, but the others stay patched and
    // recording until destruction.
    if (patch->ok()) *b.lppfnOriginal = patch->original();
    else m_fOk = false;
  }
}

ReleaseSeam::~ReleaseSeam() {
  // The slots are restored first, so that new calls bypass the recorders before the array is
  // freed.
  for (ImportPatch* patch : m_patches) delete patch;
  if (s_lpActive == this) s_lpActive = nullptr;
  if (m_rgEntries != nullptr) VirtualFree(m_rgEntries, 0, MEM_RELEASE);
}

void ReleaseSeam::Record(const Release& release) {
  ReleaseSeam* self = s_lpActive;
  if (self == nullptr || release.lpBlock == nullptr) return;
  // The increment gives each caller its own index without a lock. With capacity 4096, the 4096th
  // call gets index 4095 and is stored; the next gets 4096 and is dropped.
  LONG i = InterlockedIncrement(&self->m_cReserved) - 1;
  if ((size_t)i >= self->m_cCapacity) {
    InterlockedIncrement(&self->m_cDropped);
    return;
  }
  self->m_rgEntries[i].release = release;
  // Set last, once the release is fully written, so that a reader skips an entry still being
  // filled.
  InterlockedExchange(&self->m_rgEntries[i].fReady, 1);
}

std::vector<Release> ReleaseSeam::Releases() const {
  std::vector<Release> out;
  size_t cUsed = (size_t)m_cReserved;
  // m_cReserved goes on counting when calls are dropped, so it can exceed the array.
  if (cUsed > m_cCapacity) cUsed = m_cCapacity;
  out.reserve(cUsed);
  for (size_t i = 0; i < cUsed; ++i)
    if (m_rgEntries[i].fReady) out.push_back(m_rgEntries[i].release);
  return out;
}

size_t ReleaseSeam::TimesReleased(const void* lpBlock) const {
  size_t cUsed = (size_t)m_cReserved;
  if (cUsed > m_cCapacity) cUsed = m_cCapacity;
  size_t cTimes = 0;
  for (size_t i = 0; i < cUsed; ++i) {
    const Entry& e = m_rgEntries[i];
    // Failed attempts do not count. The heap may hand out the same address again, and a release of
    // that later block adds to the same total.
    if (e.fReady && e.release.lpBlock == lpBlock && e.release.fReleased) ++cTimes;
  }
  return cTimes;
}

void ReleaseSeam::Clear() {
  // Only while the module makes no calls: the entries are reused from the start.
  size_t cUsed = (size_t)m_cReserved;
  if (cUsed > m_cCapacity) cUsed = m_cCapacity;
  // With the flags cleared, a reused index does not show its old release before the new one is
  // written.
  for (size_t i = 0; i < cUsed; ++i) m_rgEntries[i].fReady = 0;
  m_cReserved = 0;
  m_cDropped = 0;
}

bool IsLiveBlock(HANDLE hHeap, const void* lpBlock) {
  return lpBlock != nullptr && HeapValidate(hHeap, 0, lpBlock) != FALSE;
}

}  // namespace testkit
