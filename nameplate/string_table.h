// Strings of a module's string table, read in place and checked against the resource that
// holds them before anything reads them.
#pragma once

#include <windows.h>

namespace nameplate {

// Where a string lies in its module, or why it cannot be had.
struct StoredString {
  LPCWSTR lpszText;  // the stored text, NUL-terminated in place; null when missing
  int cchStored;     // the stored count, NUL included; 0 when missing
  DWORD dwError;     // when missing: the reason, or 0 when the platform gave none
};

// String iStringId of hModule's string table (NULL: the program's own), as LoadStringW hands it
// out, once its block has proved whole: sixteen counted strings within the resource's size
// and the module's mapping, in the language the platform picks for the thread. A
// damaged block, or a string whose last stored unit is not its NUL, is missing with
// ERROR_INVALID_DATA. Reports nothing; the thread's last error is left as the caller had it.
StoredString LookUpString(HINSTANCE hModule, UINT iStringId);

// As LookUpString, without checking the block again: only for a module whose string table has
// proved whole (StringTableIsWhole), that stays mapped for as long as it is read and that
// nobody can write while it is mapped.
StoredString LookUpStringInWholeTable(HINSTANCE hModule, UINT iStringId);

// Whether every block of hModule's string table that LoadStringW can read is whole, in every
// language it has: false also where the table cannot be walked to its end (and for a module
// without one), so that every fetch is checked. Bounded by the module's mapping throughout.
bool StringTableIsWhole(HINSTANCE hModule);

}  // namespace nameplate
