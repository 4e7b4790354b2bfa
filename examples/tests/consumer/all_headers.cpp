// Every public header of the system in one C++ translation unit (basekit.h excepted: it cannot
// stand beside basekit32.h, so older_bindings.c takes it), and every routine they declare bound
// through the import libraries. Each bound address must be the routine its DLL exports under
// the name, or at the ordinal, that the export table gives importers. twinery1.h cannot stand
// beside commdlg.h, which windows.h brings in unless it is lean.
#define WIN32_LEAN_AND_MEAN
#include "basekit32.h"
#include "bytefence.h"
#include "chronale.h"
#include "formatstrings.h"
#include "nameplate32.h"
#include "reclaimer32.h"
#include "twinery1.h"

#include <stdio.h>
#include <string.h>

#include "binding.h"

// The routine behind an address: an importer's call goes to a "jmp [slot]" of the import
// table unless the declaration says dllimport (Twinery1's), which reads the slot directly.
static const void *Target(const void *lpAddress)
{
  // Unsigned bytes matter here: through a signed char the byte 0xFF would read as -1 and never
  // equal the 0xFF of the test below.
  const unsigned char *lpCode = static_cast<const unsigned char *>(lpAddress);
  // FF 25 is the x86 encoding of an indirect jmp. In 32-bit code the four bytes after it are the
  // absolute address of the slot, so FF 25 10 20 40 00 jumps through the slot at 0x00402010.
  if (lpCode[0] == 0xFF && lpCode[1] == 0x25) {
    const void *const *lpSlot;
    // The operand starts two bytes into the instruction and need not be aligned for a pointer, so
    // it is copied out bytewise. The copy takes as many bytes as a pointer has, which is the
    // operand's width in a 32-bit build.
    memcpy(&lpSlot, lpCode + 2, sizeof lpSlot);
    // The loader has written the imported routine's address into the slot before main runs, so one
    // read gives the final target.
    return *lpSlot;
  }
  // No stub: the address came out of the import slot already and is the routine itself.
  return lpAddress;
}

// Compares each entry's bound address, with any import stub resolved by Target, to what
// GetProcAddress finds in the loaded DLL. It prints one line per entry and returns how many
// differ; a failure does not stop the loop, so one run shows every mismatch. The count is a
// parameter because the array arrives as a bare pointer.
static int CheckBindings(const Binding *lpBindings, size_t cBindings)
{
  int failures = 0;
  for (size_t i = 0; i < cBindings; ++i) {
    const Binding &b = lpBindings[i];
    // This looks the DLL up without loading it: the program's own imports have mapped it by now. A
    // module that is not found gives a null export below and so a FAIL line, not a crash.
    HMODULE hModule = GetModuleHandleA(b.lpszDll);
    // A name takes precedence; a null name means lookup by ordinal, which MAKEINTRESOURCEA packs
    // into the pointer argument as GetProcAddress expects.
    FARPROC lpExport = hModule ? GetProcAddress(hModule, b.lpszName ? b.lpszName
                                                                     : MAKEINTRESOURCEA(b.wOrdinal))
                               : nullptr;
    // The null test comes first, so a missing export fails without the bound address being
    // examined.
    bool ok = lpExport != nullptr && Target(b.lpBound) == reinterpret_cast<const void *>(lpExport);
    if (b.lpszName) {
      printf("%s %s!%s\n", ok ? "ok  " : "FAIL", b.lpszDll, b.lpszName);
    } else {
      // Entries without a name are shown by number, for example "Twinery1.dll!#28" for FindTextW.
      printf("%s %s!#%u\n", ok ? "ok  " : "FAIL", b.lpszDll, b.wOrdinal);
    }
    failures += ok ? 0 : 1;
  }
  return failures;
}

// The name must be spelled as exported. For a decorated one the suffix is the bytes of arguments:
// NMPL_FormatSystemTime takes a DWORD and a pointer, 4 + 4, hence @8. The ordinal 0 is a filler
// that CheckBindings does not read when a name is present.
#define BY_NAME(dll, name, routine) {dll, name, 0, reinterpret_cast<const void *>(&routine)}
// The null name is what sends CheckBindings to the ordinal.
#define BY_ORDINAL(dll, ordinal, routine) {dll, nullptr, ordinal, reinterpret_cast<const void *>(&routine)}

// Runs the binding tables, the Twinery1 check and the template id check, adding their failures
// into one exit code.
int main()
{
  // Filled at run time: the address of a dllimport routine is no constant.
  const Binding bindings[] = {
    BY_NAME("Nameplate32.dll", "_NMPL_FormatCurrentTime@8", NMPL_FormatCurrentTime),
    BY_NAME("Nameplate32.dll", "_NMPL_FormatSystemTime@8", NMPL_FormatSystemTime),
    BY_NAME("Nameplate32.dll", "_NMPL_GetUnicodeStringPointer@12", NMPL_GetUnicodeStringPointer),
    BY_NAME("Nameplate32.dll", "NMPL_ProgramIDFromArgV_CDecl", NMPL_ProgramIDFromArgV_CDecl),
    BY_NAME("Nameplate32.dll", "_NMPL_ProgramIDFromArgV_StdCall@4", NMPL_ProgramIDFromArgV_StdCall),
    BY_NAME("Nameplate32.dll", "_NMPL_ReportLoadStringError@12", NMPL_ReportLoadStringError),

    BY_NAME("Reclaimer32.dll", "_RC_Register_Default_Process_Heap_Ptr_Protected@4", RC_Register_Default_Process_Heap_Ptr_Protected),
    BY_NAME("Reclaimer32.dll", "_RC_Register_Default_Process_Heap_Ptr_Unprotected@4", RC_Register_Default_Process_Heap_Ptr_Unprotected),
    BY_NAME("Reclaimer32.dll", "_RC_Register_Global_Heap_Ptr_Protected@4", RC_Register_Global_Heap_Ptr_Protected),
    BY_NAME("Reclaimer32.dll", "_RC_Register_Global_Heap_Ptr_Unprotected@4", RC_Register_Global_Heap_Ptr_Unprotected),
    BY_NAME("Reclaimer32.dll", "_RC_Register_Local_Heap_Ptr_Protected@4", RC_Register_Local_Heap_Ptr_Protected),
    BY_NAME("Reclaimer32.dll", "_RC_Register_Local_Heap_Ptr_Unprotected@4", RC_Register_Local_Heap_Ptr_Unprotected),
    BY_NAME("Reclaimer32.dll", "_RC_Register_Private_Process_Heap_Ptr_Protected@8", RC_Register_Private_Process_Heap_Ptr_Protected),
    BY_NAME("Reclaimer32.dll", "_RC_Register_Private_Process_Heap_Ptr_Unprotected@8", RC_Register_Private_Process_Heap_Ptr_Unprotected),

    BY_NAME("Basekit32.dll", "GetOsVersionInfo", GetOsVersionInfo),
    BY_NAME("Basekit32.dll", "_AllocAnyHeapBufSEH_P6C@8", AllocAnyHeapBufSEH_P6C),
    BY_NAME("Basekit32.dll", "_AllocDfltHeapBufSEH_P6C@4", AllocDfltHeapBufSEH_P6C),
    BY_NAME("Basekit32.dll", "_CopyStringToNewBufA_P6C@4", CopyStringToNewBufA_P6C),
    BY_NAME("Basekit32.dll", "_CopyStringToNewBufW_P6C@4", CopyStringToNewBufW_P6C),
    BY_NAME("Basekit32.dll", "_DllLoadAsDataA_ZR@4", DllLoadAsDataA_ZR),
    BY_NAME("Basekit32.dll", "_DllLoadAsDataW_ZR@4", DllLoadAsDataW_ZR),
    BY_NAME("Basekit32.dll", "_FreeAnyHeapBuf_P6C@8", FreeAnyHeapBuf_P6C),
    BY_NAME("Basekit32.dll", "_FreeDfltHeapBuf_P6C@4", FreeDfltHeapBuf_P6C),
    BY_NAME("Basekit32.dll", "_GetCWDA_P6C@4", GetCWDA_P6C),
    BY_NAME("Basekit32.dll", "_GetCWDW_P6C@4", GetCWDW_P6C),
    BY_NAME("Basekit32.dll", "_GetDLLModuleNameA_ZR@4", GetDLLModuleNameA_ZR),
    BY_NAME("Basekit32.dll", "_GetDLLModuleNameW_ZR@4", GetDLLModuleNameW_ZR),
    BY_NAME("Basekit32.dll", "_GetProgramDirA_P6C@4", GetProgramDirA_P6C),
    BY_NAME("Basekit32.dll", "_GetProgramDirW_P6C@4", GetProgramDirW_P6C),
    BY_NAME("Basekit32.dll", "_GetProgramFQFNA_P6C@0", GetProgramFQFNA_P6C),
    BY_NAME("Basekit32.dll", "_GetProgramFQFNW_P6C@0", GetProgramFQFNW_P6C),
    BY_NAME("Basekit32.dll", "_GetProgramUQFNA_P6C@0", GetProgramUQFNA_P6C),
    BY_NAME("Basekit32.dll", "_GetProgramUQFNW_P6C@0", GetProgramUQFNW_P6C),
    BY_NAME("Basekit32.dll", "_IsBufFromHeap_ZR@8", IsBufFromHeap_ZR),
    BY_NAME("Basekit32.dll", "_LeakTest_ZR@8", LeakTest_ZR),
    BY_NAME("Basekit32.dll", "_ReAllocAnyHeapBufSEH_P6C@12", ReAllocAnyHeapBufSEH_P6C),
    BY_NAME("Basekit32.dll", "_ReAllocDfltHeapBufSEH_P6C@8", ReAllocDfltHeapBufSEH_P6C),

    BY_ORDINAL("Chronale.dll", 2, SpellWeekDayA_ZR),
    BY_ORDINAL("Chronale.dll", 3, SpellWeekDayW_ZR),
    BY_ORDINAL("Chronale.dll", 4, IsLeapYear_ZR),
    BY_ORDINAL("Chronale.dll", 5, IsValidGregorianYear_ZR),
    BY_ORDINAL("Chronale.dll", 6, ReformatSysDateA_P6C),
    BY_ORDINAL("Chronale.dll", 7, ReformatSysDateW_P6C),
    BY_ORDINAL("Chronale.dll", 8, GetDateInfoA_P6C),
    BY_ORDINAL("Chronale.dll", 9, GetDateInfoW_P6C),
    BY_ORDINAL("Chronale.dll", 10, LoadFormatStringLibrary_P6C),
    BY_ORDINAL("Chronale.dll", 11, ChronaleErrorReported_P6C),
    BY_ORDINAL("Chronale.dll", 12, FormatTimeNowAP6C),
    BY_ORDINAL("Chronale.dll", 13, FormatTimeNowWP6C),
    BY_ORDINAL("Chronale.dll", 14, FormatTimeNowP6C_VB),

    BY_NAME("Bytefence.dll", "BytefenceTcharsA_ZR", BytefenceTcharsA_ZR),
    BY_NAME("Bytefence.dll", "BytefenceTcharsW_ZR", BytefenceTcharsW_ZR),

    BY_ORDINAL("Twinery1.dll", 7, ReportErrorW),
    BY_ORDINAL("Twinery1.dll", 25, FindTextA),
    BY_ORDINAL("Twinery1.dll", 28, FindTextW),
    BY_ORDINAL("Twinery1.dll", 32, ReplaceTextA),
    BY_ORDINAL("Twinery1.dll", 33, ReplaceTextW),
    BY_ORDINAL("Twinery1.dll", 75, TextToBstrA),
  };

  // OlderBindings sets this count, so it has to be called before the sum below uses it. The table
  // it returns is static there and stays valid after the call.
  size_t cOlder = 0;
  const Binding *lpOlder = OlderBindings(&cOlder);
  // The element count is taken here, where bindings is still an array. C++ leaves the order of the
  // three calls open, so their output lines may come in any order while the sum stays the same.
  int failures = CheckBindings(bindings, sizeof bindings / sizeof bindings[0]) +
                 CheckBindings(lpOlder, cOlder) + TwineryFirst();
  // The template ids of formatstrings.h name the library's strings.
  bool idsOk = FMTSTR_ISO8601_DATE == 3 && FMTSTR_BANNER_TIME == 8 && FMTSTR_TIMED_TEST == 43 &&
               strcmp(FORMATSTRINGS_FILE_NAME, "ReformatSysDate_P6C_FormatStrings.dll") == 0;
  // The ids and the file name count as a single check, however many of them differ.
  failures += idsOk ? 0 : 1;
  printf("%d binding(s) failed\n", failures);
  // Zero, the usual success code, comes back only when every check above has passed.
  return failures;
}
