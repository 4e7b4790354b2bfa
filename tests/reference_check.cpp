/*
 * Compares a DLL's Markdown export reference with its .def file, its built export table and its C
 * header, and returns each disagreement as a line of text. ParseSummary feeds all three checks,
 * and Check also searches the sections that follow the table. Names and ordinals must agree
 * exactly, while declarations first pass through NormalisedDeclaration on both sides. Apart from
 * ReadFile the functions work on text already in memory, and they keep nothing between calls but
 * compiled patterns.
 */
#include "reference_check.h"

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace reference {
namespace {

// A newline is not trimmed, so text that may hold one needs it replaced first, as
// HeaderDeclarations does.
std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The cells of a table row "| a | b |", trimmed, without the outer bars.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string line = Trim(row);
  // No cells means "not a table row", which ends the table in ParseSummary. The size test keeps a
  // lone "|" from serving as both bars.
  if (line.size() < 2 || line.front() != '|' || line.back() != '|') return cells;
  std::istringstream in(line.substr(1, line.size() - 2));
  // std::getline yields nothing after a final separator: "| a | |" gives two cells, the second
  // empty, but "| a ||" gives one.
  for (std::string cell; std::getline(in, cell, '|');) cells.push_back(Trim(cell));
  return cells;
}

std::string Unquoted(const std::string& cell) {
  if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`') return cell.substr(1, cell.size() - 2);
  return cell;
}

// "_Name@12" -> 12; -1 when the name carries no decoration.
int DecoratedBytes(const std::string& name) {
  std::smatch m;
  // "_Foo@0" gives 0, a real count, so callers must test for >= 0 rather than for non-zero.
  static const std::regex decorated("^_[A-Za-z_][A-Za-z0-9_]*@([0-9]+)$");
  return std::regex_match(name, m, decorated) ? std::stoi(m[1]) : -1;
}

// The body of each "### " section, by every export name quoted in its heading.
std::map<std::string, std::string> Sections(const std::string& markdown) {
  std::map<std::string, std::string> sections;
  std::vector<std::string> names;
  std::string body;
  auto flush = [&] {
    // A heading that quotes two names stores the same body under both. Text that follows no such
    // heading has no names and is dropped here.
    for (const std::string& n : names) sections[n] = body;
    names.clear();
    body.clear();
  };
  static const std::regex quoted("`([^`]+)`");
  for (const std::string& line : Lines(markdown)) {
    // "#### " matches none of the prefixes tested here, so deeper headings stay in the body of
    // their section.
    if (line.rfind("### ", 0) == 0) {
      flush();
      for (std::sregex_iterator it(line.begin(), line.end(), quoted), end; it != end; ++it)
        names.push_back((*it)[1]);
    } else if (line.rfind("## ", 0) == 0 || line.rfind("# ", 0) == 0) {
      flush();
    } else {
      body += line + "\n";
    }
  }
  // No heading follows the last section, so it is stored here.
  flush();
  return sections;
}

const char* const kParagraphs[] = {"**Arguments**", "**Result**", "**Last error**", "**Exceptions**",
                                   "**Thread safety**"};

std::string Describe(uint32_t ordinal, const std::string& name) {
  return "@" + std::to_string(ordinal) + " " + (name.empty() ? "(no name)" : name);
}

}  // namespace

bool DefExport::CalleeCleans() const { return symbol.find('@') != std::string::npos; }

int DefExport::BytesPopped() const {
  size_t at = symbol.rfind('@');
  // "_Foo@12" gives 12. std::stoi throws when no number follows the last '@'.
  return at == std::string::npos ? 0 : std::stoi(symbol.substr(at + 1));
}

std::vector<DefExport> ParseDef(const std::string& text) {
  std::vector<DefExport> exports;
  bool inExports = false;
  // "Foo = _Foo@8 @3 NONAME" gives name Foo, symbol _Foo@8, ordinal 3 and byOrdinalOnly. The space
  // required before the ordinal's '@' tells it from the '@' of a decoration.
  static const std::regex line("^([^ =]+)( *= *([^ ]+))? +@([0-9]+)( +NONAME)?$");
  for (std::string raw : Lines(text)) {
    raw = Trim(raw.substr(0, raw.find(';')));
    if (raw.empty()) continue;
    if (raw == "EXPORTS") {
      inExports = true;
      continue;
    }
    std::smatch m;
    if (!inExports || !std::regex_match(raw, m, line)) continue;
    DefExport e;
    e.name = m[1];
    e.symbol = m[3].matched ? std::string(m[3]) : e.name;
    e.ordinal = (uint32_t)std::stoul(m[4]);
    e.byOrdinalOnly = m[5].matched;
    exports.push_back(e);
  }
  return exports;
}

std::vector<RefExport> ParseSummary(const std::string& markdown) {
  std::vector<RefExport> rows;
  bool inTable = false;
  for (const std::string& line : Lines(markdown)) {
    std::vector<std::string> cells = Cells(line);
    if (cells.empty()) {
      inTable = false;
      continue;
    }
    if (cells[0] == "Ordinal") {
      inTable = true;
      continue;
    }
    // The digit test passes over the "|---|" row without leaving the table. An empty cell also
    // yields npos, so it is tested separately, because std::stoul would throw on it.
    if (!inTable || cells.size() < 5 || cells[0].find_first_not_of("0123456789") != std::string::npos ||
        cells[0].empty())
      continue;
    RefExport r;
    r.ordinal = (uint32_t)std::stoul(cells[0]);
    r.name = Unquoted(cells[1]);
    r.convention = cells[2];
    // Text or an empty cell becomes -1, so Check reports a mismatch instead of the parse throwing.
    r.bytesPopped = cells[3].find_first_not_of("0123456789") == std::string::npos && !cells[3].empty()
                        ? std::stoi(cells[3])
                        : -1;
    r.declaration = Unquoted(cells[4]);
    rows.push_back(r);
  }
  return rows;
}

std::vector<std::string> Check(const std::vector<DefExport>& def, const std::string& markdown) {
  std::vector<std::string> problems;
  std::vector<RefExport> rows = ParseSummary(markdown);
  std::map<std::string, const RefExport*> byName;
  // The map points into rows, which must stay unchanged while it is used. Of several rows with one
  // name, the last is kept.
  for (const RefExport& r : rows) byName[r.name] = &r;
  std::map<std::string, std::string> sections = Sections(markdown);

  for (const DefExport& e : def) {
    std::string what = Describe(e.ordinal, e.name);
    auto found = byName.find(e.name);
    if (found == byName.end()) {
      problems.push_back(what + ": missing from the summary table");
      continue;
    }
    const RefExport& r = *found->second;
    if (r.ordinal != e.ordinal)
      problems.push_back(what + ": the reference gives ordinal " + std::to_string(r.ordinal));
    const char* convention = e.CalleeCleans() ? "stdcall" : "cdecl";
    if (r.convention != convention)
      problems.push_back(what + ": convention '" + r.convention + "', the export file says " + convention);
    if (r.bytesPopped != e.BytesPopped())
      problems.push_back(what + ": " + std::to_string(r.bytesPopped) + " bytes popped, the export file says " +
                         std::to_string(e.BytesPopped()));
    // The name and the symbol can carry different counts: for "_Foo@8 = _Bar@12" a row with 12
    // passes the test above and fails this one.
    int decorated = DecoratedBytes(e.name);
    if (decorated >= 0 && r.bytesPopped != decorated)
      problems.push_back(what + ": " + std::to_string(r.bytesPopped) + " bytes popped, the name says " +
                         std::to_string(decorated));
    bool declaredStdcall = r.declaration.find("__stdcall") != std::string::npos;
    bool declaredCdecl = r.declaration.find("__cdecl") != std::string::npos;
    // Exactly the right keyword must appear. A declaration with neither __stdcall nor __cdecl, or
    // with both, is reported whichever way the export cleans up.
    if (declaredStdcall != e.CalleeCleans() || declaredCdecl == e.CalleeCleans())
      problems.push_back(what + ": the declaration '" + r.declaration + "' spells another convention");

    auto section = sections.find(e.name);
    if (section == sections.end()) {
      problems.push_back(what + ": no section \"### `" + e.name + "`\"");
      continue;
    }
    for (const char* paragraph : kParagraphs)
      if (section->second.find(paragraph) == std::string::npos)
        problems.push_back(what + ": its section lacks " + paragraph);
  }

  for (const RefExport& r : rows) {
    bool known = false;
    for (const DefExport& e : def) known = known || e.name == r.name;
    if (!known) problems.push_back(Describe(r.ordinal, r.name) + ": in the reference, not in the export file");
  }
  return problems;
}

std::vector<std::string> CheckTable(const std::vector<TableEntry>& table, const std::string& markdown) {
  std::vector<std::string> problems;
  std::vector<RefExport> rows = ParseSummary(markdown);
  for (const TableEntry& t : table) {
    bool listed = false;
    // Ordinal and name must match in the same row, so a moved export is reported from both sides:
    // built as @3 but listed as @4, it gives one message for each ordinal.
    for (const RefExport& r : rows) listed = listed || (r.ordinal == t.ordinal && r.name == t.name);
    if (!listed) problems.push_back(Describe(t.ordinal, t.name) + ": in the built file, not in the reference");
  }
  for (const RefExport& r : rows) {
    bool built = false;
    for (const TableEntry& t : table) built = built || (r.ordinal == t.ordinal && r.name == t.name);
    if (!built) problems.push_back(Describe(r.ordinal, r.name) + ": in the reference, not in the built file");
  }
  return problems;
}

// "X_API int Foo( _In_ char* s , int n )" becomes "int Foo(char *s, int n)". Parameter names are
// kept, so they take part in the comparison.
std::string NormalisedDeclaration(const std::string& text) {
  // The headers' source annotations (_In_opt_, _Ret_maybenull_z_, _Out_writes_z_(n)) are not
  // part of the declaration a reference gives.
  static const std::regex space("\\s+"), star(" ?\\* ?"), paren(" ?([(),]) ?"), api("\\b[A-Z0-9_]+_API "),
      annotation("(^|[ (,])_[A-Z][A-Za-z]*(_[A-Za-z]+)*_(\\([^()]*\\))? ");
  std::string out = std::regex_replace(text, space, " ");
  out = std::regex_replace(out, api, "");
  // A match uses up the space after it, which the next annotation needs in front. "(_In_ _Const_
  // int" therefore takes two passes, and the loop ends when a pass changes nothing. This must come
  // before the bracket step, which would remove the space after "_Out_writes_z_(n)" that the
  // pattern needs.
  for (std::string bare; (bare = std::regex_replace(out, annotation, "$1")) != out;) out = bare;
  // This puts a space before every star, even in "(*f)", and the bracket step below removes it
  // again after "(".
  out = std::regex_replace(out, star, " *");
  out = std::regex_replace(out, paren, "$1");
  out = std::regex_replace(out, std::regex(","), ", ");
  return Trim(out);
}

std::vector<std::string> HeaderDeclarations(const std::string& header) {
  static const std::regex blockComment("/\\*[\\s\\S]*?\\*/"), lineComment("//[^\\n]*"),
      preprocessor("(^|\\n)[ \\t]*#[^\\n]*"), function("[A-Za-z_][\\w \\t\\n*]*\\([^;{}]*\\)");
  // Comments go before the split because a ';' or brace inside one would cut a statement in the
  // wrong place. A space replaces each, so the words around it do not join.
  std::string code = std::regex_replace(header, blockComment, " ");
  code = std::regex_replace(code, lineComment, " ");
  code = std::regex_replace(code, preprocessor, "\n");
  std::vector<std::string> declarations;
  std::istringstream in(code);
  for (std::string statement; std::getline(in, statement, ';');) {
    size_t brace = statement.find_last_of("{}");
    // Keeping only what follows the last brace drops an opening such as extern "C" { and the end
    // of a preceding body.
    if (brace != std::string::npos) statement = statement.substr(brace + 1);
    std::smatch m;
    std::string trimmed = Trim(std::regex_replace(statement, std::regex("\\s+"), " "));
    if (std::regex_match(trimmed, m, function)) declarations.push_back(NormalisedDeclaration(trimmed));
  }
  return declarations;
}

std::vector<std::string> CheckDeclarations(const std::string& markdown, const std::vector<std::string>& declarations) {
  std::vector<std::string> problems;
  for (const RefExport& r : ParseSummary(markdown)) {
    std::string wanted = NormalisedDeclaration(r.declaration);
    bool found = false;
    // The entries are compared as they stand, so the caller must pass them already normalised, as
    // HeaderDeclarations returns them.
    for (const std::string& d : declarations) found = found || d == wanted;
    if (!found) problems.push_back(Describe(r.ordinal, r.name) + ": '" + wanted + "' is not declared in the header");
  }
  return problems;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  // A file that cannot be opened gives an empty string. Binary mode can leave a '\r' at line ends,
  // which Trim takes off .def lines and table rows.
  text << in.rdbuf();
  return text.str();
}

}  // namespace reference
