// The releases a loaded module makes, seen where it calls out: its import-table entries of the
// release routines point at recorders that pass each call on and note what it gave.
//
// A heap under checking (Wine's WINEDEBUG=warn+heap) holds freed blocks back for a while, so
// that a heap walk still reports a released block as busy; a recorded release does not depend
// on when the heap really lets the block go. Nor does it depend on how the heap keeps its
// blocks: once a low-fragmentation front end serves a size, a heap walk no longer lists those
// blocks at the addresses HeapAlloc returned.
#pragma once

#include <windows.h>

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace testkit {

// While alive, every entry of hModule's import address table that binds lpszName of lpszDll
// (case-insensitive DLL name) points at pfnReplacement instead; restored on destruction.
class ImportPatch {
 public:
  ImportPatch(HMODULE hModule, const char* lpszDll, const char* lpszName, const void* pfnReplacement);
  ~ImportPatch();
  ImportPatch(const ImportPatch&) = delete;
  ImportPatch& operator=(const ImportPatch&) = delete;

  bool ok() const { return m_cSlots != 0; }
  // What the entries held before: the routine the module really binds.
  const void* original() const { return m_pfnOriginal; }

 private:
  static const size_t kMaxSlots = 4;
  void** m_rgpSlots[kMaxSlots] = {};
  size_t m_cSlots = 0;
  const void* m_pfnOriginal = nullptr;
};

enum class Releaser {
  HeapFree,        // kernel32
  LocalFree,       // kernel32
  GlobalFree,      // kernel32
  FreeAnyHeapBuf,  // Basekit32's _FreeAnyHeapBuf_P6C@8
};

struct Release {
  Releaser how;
  HANDLE hHeap;         // HeapFree and FreeAnyHeapBuf; null for the others
  DWORD dwFlags;        // HeapFree's flags; 0 for the others
  const void* lpBlock;
  bool fReleased;       // the routine reported success
};

// Records the calls that one module makes to the chosen release routines, passing every call
// on unchanged (result and last-error value included). Recording takes no lock and allocates
// nothing, so it works on any thread and with the default heap exhausted; an exception the
// routine raises passes through, and that call is not recorded; so are calls with a null block,
// which release nothing. One seam at a time, destroyed only once the module makes no more
// calls (a module with a thread of its own keeps its seam for the life of the process).
class ReleaseSeam {
 public:
  ReleaseSeam(HMODULE hModule, std::initializer_list<Releaser> which, size_t cCapacity = 4096);
  ~ReleaseSeam();
  ReleaseSeam(const ReleaseSeam&) = delete;
  ReleaseSeam& operator=(const ReleaseSeam&) = delete;

  // Every chosen routine is imported by the module and patched, and the record has room.
  bool ok() const { return m_fOk; }
  // The calls completed so far, in the order they were recorded.
  std::vector<Release> Releases() const;
  // The successful releases of lpBlock so far, by any routine.
  size_t TimesReleased(const void* lpBlock) const;
  // Calls that found the record full (a test should expect 0).
  size_t Dropped() const { return (size_t)m_cDropped; }
  // Forgets what was recorded.
  void Clear();

  // For the recorders.
  static void Record(const Release& release);

 private:
  struct Entry {
    Release release;
    volatile LONG fReady;
  };
  Entry* m_rgEntries = nullptr;
  size_t m_cCapacity = 0;
  volatile LONG m_cReserved = 0;
  volatile LONG m_cDropped = 0;
  bool m_fOk = false;
  std::vector<ImportPatch*> m_patches;
};

// Whether lpBlock is a live block of hHeap, as the heap's own check of that one block
// (HeapValidate) finds it; true for every block of that heap that nobody released, whichever
// part of the heap serves it, false for another heap's block. Evidence that a block was kept,
// never that it was released: the seam records that.
bool IsLiveBlock(HANDLE hHeap, const void* lpBlock);

}  // namespace testkit
