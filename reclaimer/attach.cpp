// Process attach and detach. The reaper thread never stops, so the module pins itself
// before starting it: a FreeLibrary while the process goes on cannot unmap the code the
// thread runs.
#include "attach.h"

#include "reclaimer32_private.h"
#include "provider.h"
#include "reaper.h"
#include "registry.h"

namespace reclaimer {

namespace {

BOOL PinModule(HMODULE hModule) {
  HMODULE hPinned = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            (LPCWSTR)hModule, &hPinned);
}

BOOL StartReaper() {
  DWORD dwThreadId = 0;
  hReaperThread = CreateThread(nullptr, 0, ReaperThreadProc, &Registry, 0, &dwThreadId);
  return hReaperThread != nullptr;
}

}  // namespace

BOOL AttachProcess(HMODULE hModule) {
  if (!AttachRegistry()) return FALSE;
  if (!PinModule(hModule)) return FALSE;
  if (!StartReaper()) return FALSE;
  return RegisterTraceProvider() == ERROR_SUCCESS;
}

BOOL DetachProcess() { return UnregisterTraceProvider() == ERROR_SUCCESS; }

}  // namespace reclaimer
