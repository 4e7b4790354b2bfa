/* The older Basekit build's routines, in a translation unit of their own: basekit.h declares
 * them under Basekit32's names with the caller-cleans convention. GetOsVersionInfo, the same
 * symbol in both import libraries, is bound from Basekit32 in all_headers.cpp. */
#include "basekit.h"

#include "binding.h"

#define BY_NAME(name) {"Basekit.dll", #name, 0, (const void *)&name}

const Binding *OlderBindings(size_t *lpcBindings)
{
  static Binding bindings[13];
  const Binding filled[13] = {
    BY_NAME(AllocDfltHeapBufSEH_P6C), BY_NAME(CopyStringToNewBufA_P6C),
    BY_NAME(CopyStringToNewBufW_P6C), BY_NAME(DllLoadAsDataA_ZR), BY_NAME(DllLoadAsDataW_ZR),
    BY_NAME(FreeDfltHeapBuf_P6C), BY_NAME(GetCWDA_P6C), BY_NAME(GetCWDW_P6C),
    BY_NAME(GetDLLModuleNameA_ZR), BY_NAME(GetDLLModuleNameW_ZR), BY_NAME(IsBufFromHeap_ZR),
    BY_NAME(LeakTest_ZR), BY_NAME(ReAllocDfltHeapBufSEH_P6C),
  };
  size_t i;
  for (i = 0; i < 13; ++i) {
    bindings[i] = filled[i];
  }
  *lpcBindings = 13;
  return bindings;
}
