// Export references (EXPORTS.md beside each DLL's .def file) held against the export files
// and the built DLLs, so that a reference cannot fall behind its DLL.
//
// A reference holds one summary table whose header row begins "| Ordinal |":
//   | Ordinal | Export name | Convention | Bytes popped | C declaration |
// and, per export, a section "### `<export name>` ..." with the paragraphs
// **Arguments**, **Result**, **Last error**, **Exceptions** and **Thread safety**.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reference {

// One line of a .def file's EXPORTS section: "Name [= Symbol] @n [NONAME]".
struct DefExport {
  uint32_t ordinal = 0;
  std::string name;    // as the export table spells it
  std::string symbol;  // the routine's own symbol (the name itself when no "=" is given)
  bool byOrdinalOnly = false;
  // A symbol ending in "@n" is a callee-cleans routine that removes n bytes; without it the
  // routine is caller-cleans and removes none.
  bool CalleeCleans() const;
  int BytesPopped() const;
};

// One row of a reference's summary table.
struct RefExport {
  uint32_t ordinal = 0;
  std::string name;
  std::string convention;  // "stdcall" or "cdecl"
  int bytesPopped = -1;
  std::string declaration;
};

std::vector<DefExport> ParseDef(const std::string& text);
std::vector<RefExport> ParseSummary(const std::string& markdown);

// Everything wrong with the reference against the export file, one message per fault: an
// export missing or extra, an ordinal, convention or bytes-popped mismatch (also against the
// "@n" of a decorated name), a declaration of the wrong convention, a section missing or
// lacking one of its paragraphs. Empty when the reference is right.
std::vector<std::string> Check(const std::vector<DefExport>& def, const std::string& markdown);

// The same for the exports of a built file, (ordinal, name) pairs read from its export table.
struct TableEntry {
  uint32_t ordinal;
  std::string name;
};
std::vector<std::string> CheckTable(const std::vector<TableEntry>& table, const std::string& markdown);

// The function declarations of a C header, each reduced to one line with single spaces, no
// space beside '*', and the "NAME_API" marks of the import side removed.
std::vector<std::string> HeaderDeclarations(const std::string& header);
// The summary rows whose C declaration is not among the header's.
std::vector<std::string> CheckDeclarations(const std::string& markdown, const std::vector<std::string>& declarations);
std::string NormalisedDeclaration(const std::string& text);

std::string ReadFile(const std::string& path);

}  // namespace reference
