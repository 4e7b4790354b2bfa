// The record of shipped files that the build writes (shipped-files.txt in the build folder,
// cmake/SystemDll.cmake): one row per file the system ships.
#pragma once

#include <string>
#include <vector>

namespace shipped {

struct Row {
  std::string target;
  std::wstring file;         // the shipped file's name, in the build's ship folder
  std::wstring linked;       // the unstripped file as linked, a path in the build folder
  std::string header;        // public header and export reference (source paths), or empty
  std::string reference;
  std::string component;     // its install component
  bool code = true;          // false for a DLL of resources alone
  std::vector<std::string> links;     // the system's own shipped targets it links
  std::vector<std::string> platform;  // the platform's DLLs it links, upper case
  std::wstring version;      // its version block's version and description, or empty
  std::wstring description;
};

// Every row, in the record's order; none when the record cannot be read. A line without every
// field is skipped and, with pProblems, kept there.
std::vector<Row> Read(std::vector<std::string>* pProblems = nullptr);
// The row of a target, or nullptr.
const Row* Find(const std::vector<Row>& rows, const std::string& target);
// A path in the build folder, as the tests name it (under Wine: Z:\...).
std::wstring BuildPath(const std::wstring& relative);

}  // namespace shipped
