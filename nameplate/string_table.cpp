#include "string_table.h"

namespace nameplate {
namespace {

constexpr UINT kStringsPerBlock = 16;

// What stops LoadStringW from reading the block that holds iStringId: 0 when nothing does
// (the block is whole, or there is none and LoadStringW fails on it with the platform's reason),
// otherwise the reason. The block is checked as LoadStringW reads it: the block of the id's low
// word, its sixteen counts walked from the start; each count, and the units it counts, must lie
// within the resource's size.
DWORD BlockDamage(HINSTANCE hModule, UINT iStringId) {
  HRSRC hInfo = FindResourceW(hModule, MAKEINTRESOURCEW((LOWORD(iStringId) >> 4) + 1), (LPCWSTR)RT_STRING);
  if (hInfo == nullptr) return 0;
  SetLastError(0);
  HGLOBAL hData = LoadResource(hModule, hInfo);
  const WORD *pUnits = hData != nullptr ? (const WORD *)LockResource(hData) : nullptr;
  if (pUnits == nullptr) return GetLastError() != 0 ? GetLastError() : (DWORD)ERROR_INVALID_DATA;
  DWORD cUnits = SizeofResource(hModule, hInfo) / sizeof(WORD);
  DWORD iUnit = 0;
  for (UINT iString = 0; iString < kStringsPerBlock; ++iString) {
    if (iUnit >= cUnits) return ERROR_INVALID_DATA;
    DWORD cchStored = pUnits[iUnit++];
    if (cchStored > cUnits - iUnit) return ERROR_INVALID_DATA;
    iUnit += cchStored;
  }
  return 0;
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

// Checks one block of the table, stopping the enumeration at the first damaged one. Blocks
// under a name of letters, or past the last that a 16-bit id reaches, are none that LoadStringW
// reads.
BOOL CALLBACK CheckNamedBlock(HMODULE hModule, LPCWSTR, LPWSTR lpszName, LONG_PTR lpWhole) {
  UINT_PTR uBlock = (UINT_PTR)lpszName;
  if (!IS_INTRESOURCE(lpszName) || uBlock == 0 || uBlock > 0x10000 / kStringsPerBlock) return TRUE;
  UINT iFirstId = (UINT)(uBlock - 1) * kStringsPerBlock;
  if (BlockDamage(hModule, iFirstId) == 0) return TRUE;
  *(bool *)lpWhole = false;
  return FALSE;
}

}  // namespace

StoredString LookUpString(HINSTANCE hModule, UINT iStringId) {
  DWORD dwCallersError = GetLastError();
  StoredString found = {nullptr, 0, BlockDamage(hModule, iStringId)};
  if (found.dwError == 0) found = ReadString(hModule, iStringId);
  SetLastError(dwCallersError);
  return found;
}

StoredString LookUpStringInWholeTable(HINSTANCE hModule, UINT iStringId) {
  DWORD dwCallersError = GetLastError();
  StoredString found = ReadString(hModule, iStringId);
  SetLastError(dwCallersError);
  return found;
}

bool StringTableIsWhole(HINSTANCE hModule) {
  DWORD dwCallersError = GetLastError();
  bool fWhole = true;
  EnumResourceNamesW(hModule, (LPCWSTR)RT_STRING, CheckNamedBlock, (LONG_PTR)&fWhole);
  SetLastError(dwCallersError);
  return fWhole;
}

}  // namespace nameplate
