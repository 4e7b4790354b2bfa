/*
 * Wraps VirtualQuery and VirtualAlloc for tests: one part reports a page's state and judges
 * whether it is read-only, the other owns a two-page block whose second page faults on access.
 */
#include "testkit/testkit.h"

namespace testkit {

bool Page::readOnly() const {
  DWORD dwAccess = protect & 0xFF;  // without PAGE_GUARD, PAGE_NOCACHE and the like
  return found && state == MEM_COMMIT && (protect & PAGE_GUARD) == 0 &&
         (dwAccess == PAGE_READONLY || dwAccess == PAGE_EXECUTE_READ);
}

Page QueryPage(const void* lpAddress) {
  Page page;
  MEMORY_BASIC_INFORMATION info;
  if (VirtualQuery(lpAddress, &info, sizeof info) != sizeof info) return page;
  page.found = true;
  page.state = info.State;
  page.protect = info.Protect;
  page.allocationBase = info.AllocationBase;
  return page;
}

PageBeforeNoAccess::PageBeforeNoAccess() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  size_ = info.dwPageSize;
  base_ = (char*)VirtualAlloc(nullptr, 2 * size_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  DWORD dwOld;
  // With 4096-byte pages, base_ + 4095 is writable and base_ + 4096 faults; if either call fails,
  // ready_ is false.
  ready_ = base_ != nullptr && VirtualProtect(base_ + size_, size_, PAGE_NOACCESS, &dwOld);
}

PageBeforeNoAccess::~PageBeforeNoAccess() {
  if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
}

}  // namespace testkit
