// Resource-only libraries written by the tests themselves, byte by byte, so that a string table
// can be damaged in ways no resource compiler produces: a block whose stated size runs past the
// end of the file, a directory name the platform cannot read, one block good in one language
// and damaged in another.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace stringlib {

struct Block {
  WORD block;                // the name: string ids 16 (block - 1) to 16 (block - 1) + 15
  WORD language;
  std::vector<WORD> units;   // as stored: counts and code units
  DWORD cbStated = 0;        // the size its data entry states; 0 for the units' own
};

struct Library {
  std::vector<Block> blocks;  // the file ends with the units of the last one
  // A first entry of the table named by a string whose offset lies far outside the file.
  bool fUnreadableName = false;
};

// Sixteen entries, each text stored with its NUL counted; ids not given hold nothing.
std::vector<WORD> BlockUnits(UINT iFirstId, const std::vector<std::pair<UINT, std::wstring>>& texts);

// Writes the library as a PE file of one resource section; false with the last error.
bool Write(const std::wstring& path, const Library& library);

}  // namespace stringlib
