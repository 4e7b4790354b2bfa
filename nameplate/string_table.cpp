#include "string_table.h"

#include "last_error_keeper.h"

namespace nameplate {
namespace {

constexpr UINT kStringsPerBlock = 16;
constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// How many of cbWanted bytes from lpStart on lie in the view of a file mapped as data, whose
// base is lpBase: fewer where the view (the file) ends first, 0 where lpStart lies outside it.
SIZE_T ViewBytes(const void *lpBase, const void *lpStart, SIZE_T cbWanted) {
  const BYTE *pAt = (const BYTE *)lpStart;
  SIZE_T cbMapped = 0;
  MEMORY_BASIC_INFORMATION region;
  while (cbMapped < cbWanted && VirtualQuery(pAt, &region, sizeof region) == sizeof region &&
         region.AllocationBase == lpBase && region.State == MEM_COMMIT && (region.Protect & kReadable) != 0 &&
         (region.Protect & PAGE_GUARD) == 0) {
    SIZE_T cbRegion = (SIZE_T)((const BYTE *)region.BaseAddress + region.RegionSize - pAt);
    cbMapped += cbRegion;
    pAt += cbRegion;
  }
  return cbMapped < cbWanted ? cbMapped : cbWanted;
}

// The same for a module the loader mapped as an image: the readable section that holds lpStart
// bounds the bytes, as the image's own headers (which the loader went by) state it.
SIZE_T SectionBytes(const BYTE *pBase, const void *lpStart, SIZE_T cbWanted) {
  const IMAGE_NT_HEADERS *pNt = (const IMAGE_NT_HEADERS *)(pBase + ((const IMAGE_DOS_HEADER *)pBase)->e_lfanew);
  const IMAGE_SECTION_HEADER *pSection = IMAGE_FIRST_SECTION(pNt);
  UINT_PTR uRva = (UINT_PTR)lpStart - (UINT_PTR)pBase;  // far above every section when below pBase
  for (WORD iSection = 0; iSection < pNt->FileHeader.NumberOfSections; ++iSection, ++pSection) {
    DWORD cbSection = pSection->Misc.VirtualSize != 0 ? pSection->Misc.VirtualSize : pSection->SizeOfRawData;
    if (uRva < pSection->VirtualAddress || uRva - pSection->VirtualAddress >= cbSection) continue;
    if ((pSection->Characteristics & IMAGE_SCN_MEM_READ) == 0) return 0;
    SIZE_T cbLeft = cbSection - (uRva - pSection->VirtualAddress);
    return cbLeft < cbWanted ? cbLeft : cbWanted;
  }
  return 0;
}

// How many of cbWanted bytes from lpStart on can be read inside the mapping that hModule names:
// an image, or the view of a file mapped as data, whose handle the platform marks in its low
// bits (a damaged file may state sizes that run past its end).
SIZE_T MappedBytes(HINSTANCE hModule, const void *lpStart, SIZE_T cbWanted) {
  if (hModule == nullptr) hModule = GetModuleHandleW(nullptr);
  const BYTE *pBase = (const BYTE *)((UINT_PTR)hModule & ~(UINT_PTR)3);
  if (((UINT_PTR)hModule & 3) != 0) return ViewBytes(pBase, lpStart, cbWanted);
  return SectionBytes(pBase, lpStart, cbWanted);
}

// What stops LoadStringW from reading block hInfo: 0 when nothing does, otherwise the reason.
// The block is checked as LoadStringW reads it: its sixteen counts walked from the start; each
// count, and the units it counts, must lie within the resource's size and within the mapping
// (a damaged file may state a size that runs past its end).
DWORD BlockDamage(HINSTANCE hModule, HRSRC hInfo) {
  SetLastError(0);
  HGLOBAL hData = LoadResource(hModule, hInfo);
  const WORD *pUnits = hData != nullptr ? (const WORD *)LockResource(hData) : nullptr;
  if (pUnits == nullptr) return GetLastError() != 0 ? GetLastError() : (DWORD)ERROR_INVALID_DATA;
  // Every resource compiler aligns its data; an odd one is a damaged entry.
  if ((UINT_PTR)pUnits % sizeof(WORD) != 0) return ERROR_INVALID_DATA;
  DWORD cUnits = (DWORD)(MappedBytes(hModule, pUnits, SizeofResource(hModule, hInfo)) / sizeof(WORD));
  DWORD iUnit = 0;
  for (UINT iString = 0; iString < kStringsPerBlock; ++iString) {
    if (iUnit >= cUnits) return ERROR_INVALID_DATA;
    DWORD cchStored = pUnits[iUnit++];
    if (cchStored > cUnits - iUnit) return ERROR_INVALID_DATA;
    iUnit += cchStored;
  }
  return 0;
}

// The block that LoadStringW reads for iStringId on this thread: the block of the id's low
// word, in the language the platform picks. 0 when there is none (LoadStringW then fails on it
// with the platform's reason).
DWORD BlockDamageForId(HINSTANCE hModule, UINT iStringId) {
  HRSRC hInfo = FindResourceW(hModule, MAKEINTRESOURCEW((LOWORD(iStringId) >> 4) + 1), (LPCWSTR)RT_STRING);
  return hInfo != nullptr ? BlockDamage(hModule, hInfo) : 0;
}

// LoadStringW's pointer to string iStringId, taken as missing when its last stored unit is not
// its NUL: used in place, such a text would run on into whatever the block stores after it.
StoredString ReadString(HINSTANCE hModule, UINT iStringId) {
  StoredString found = {nullptr, 0, 0};
  // Cleared first, so that a failure's reason is LoadStringW's own, or none.
  LPCWSTR rlpTheString = nullptr;
  SetLastError(0);
  int cchStored = LoadStringW(hModule, iStringId, (LPWSTR)&rlpTheString, 0);
  if (cchStored <= 0 || rlpTheString == nullptr) {
    found.dwError = GetLastError();
  } else if (rlpTheString[cchStored - 1] != L'\0') {
    found.dwError = ERROR_INVALID_DATA;
  } else {
    found.lpszText = rlpTheString;
    found.cchStored = cchStored;
  }
  return found;
}

// Each language of one block is checked, as the platform may pick any of them for a thread;
// the first damaged one ends the enumeration.
BOOL CALLBACK CheckBlockLanguage(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage, LONG_PTR) {
  HRSRC hInfo = FindResourceExW(hModule, lpType, lpName, wLanguage);
  return hInfo != nullptr && BlockDamage(hModule, hInfo) == 0;
}

// Checks one block of the table in every language it has; FALSE ends the enumeration at the
// first damaged one, or at one whose languages cannot all be walked. Blocks under a name of
// letters, or past the last that a 16-bit id reaches, are none that LoadStringW reads.
BOOL CALLBACK CheckNamedBlock(HMODULE hModule, LPCWSTR lpType, LPWSTR lpszName, LONG_PTR) {
  UINT_PTR uBlock = (UINT_PTR)lpszName;
  if (!IS_INTRESOURCE(lpszName) || uBlock == 0 || uBlock > 0x10000 / kStringsPerBlock) return TRUE;
  return EnumResourceLanguagesW(hModule, lpType, lpszName, CheckBlockLanguage, 0);
}

}  // namespace

StoredString LookUpString(HINSTANCE hModule, UINT iStringId) {
  LastErrorKeeper keepCallers;
  StoredString found = {nullptr, 0, BlockDamageForId(hModule, iStringId)};
  if (found.dwError == 0) found = ReadString(hModule, iStringId);
  return found;
}

StoredString LookUpStringInWholeTable(HINSTANCE hModule, UINT iStringId) {
  LastErrorKeeper keepCallers;
  return ReadString(hModule, iStringId);
}

bool StringTableIsWhole(HINSTANCE hModule) {
  LastErrorKeeper keepCallers;
  // Only an enumeration that ran to its end proves anything: one that the platform cut short
  // (a name it could not read) or that a damaged block stopped answers FALSE.
  return EnumResourceNamesW(hModule, (LPCWSTR)RT_STRING, CheckNamedBlock, 0) != FALSE;
}

}  // namespace nameplate
