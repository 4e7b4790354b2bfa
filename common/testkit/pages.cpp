/*
 * Looks up the page at an address and tells whether it is committed and readable but not writable.
 */
#include "testkit/testkit.h"

namespace testkit {

bool Page::readOnly() const {
  DWORD dwAccess = protect & 0xFF;  // without PAGE_GUARD, PAGE_NOCACHE and the like
  // PAGE_GUARD is tested on the full value, because the mask above has removed it from dwAccess.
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

}  // namespace testkit
