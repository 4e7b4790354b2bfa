/*
 * Loads the build's tab-separated record of shipped files into rows and finds a row by its target.
 * Read takes in the whole file and hands the text to Parse, which turns "-" into an empty value in
 * the optional columns and sets malformed lines aside.
 */
#include "shipped_files.h"

#include <cstdio>
#include <sstream>

#include "testkit/testkit.h"

namespace shipped {
namespace {

// An empty piece after the last separator is lost, so a line ending in a tab comes out one field
// short.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

std::string Field(const std::string& value) { return value == "-" ? std::string() : value; }

// Without the test, "-" would become a list of one entry named "-".
std::vector<std::string> List(const std::string& value) {
  return value == "-" ? std::vector<std::string>() : Split(value, ',');
}

}  // namespace

std::wstring BuildPath(const std::wstring& relative) {
  std::wstring path = testkit::BinDir() + L"\\..\\" + relative;
  for (wchar_t& ch : path)
    if (ch == L'/') ch = L'\\';
  return path;
}

static std::vector<Row> Parse(const std::string& text, std::vector<std::string>* pProblems) {
  // The order is the column order of the record, and kFields, kept last, is the number of columns.
  enum { kTarget, kFile, kLinked, kHeader, kReference, kComponent, kKind, kLinks, kPlatform,
         kVersion, kDescription, kFields };
  std::vector<Row> rows;
  for (const std::string& line : Split(text, '\n')) {
    if (line.empty()) continue;
    std::vector<std::string> f = Split(line, '\t');
    // The count is tested first, since f[kKind] is out of range on a short line.
    if (f.size() != kFields || (f[kKind] != "code" && f[kKind] != "resources")) {
      if (pProblems) pProblems->push_back(line);
      continue;
    }
    Row row;
    row.target = f[kTarget];
    row.file = testkit::Widen(f[kFile]);
    row.linked = testkit::Widen(f[kLinked]);
    row.header = Field(f[kHeader]);
    row.reference = Field(f[kReference]);
    row.component = f[kComponent];
    row.code = f[kKind] == "code";
    row.links = List(f[kLinks]);
    row.platform = List(f[kPlatform]);
    row.version = testkit::Widen(Field(f[kVersion]));
    row.description = testkit::Widen(Field(f[kDescription]));
    rows.push_back(row);
  }
  return rows;
}

std::vector<Row> Read(std::vector<std::string>* pProblems) {
  std::string text;
  // If the file does not open, the text stays empty and neither rows nor problems result.
  if (FILE* file = _wfopen(BuildPath(L"shipped-files.txt").c_str(), L"rb")) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    fclose(file);
  }
  return Parse(text, pProblems);
}

// The pointer refers into the caller's vector and lasts only as long as that vector stays
// unchanged.
const Row* Find(const std::vector<Row>& rows, const std::string& target) {
  for (const Row& row : rows)
    if (row.target == target) return &row;
  return nullptr;
}

}  // namespace shipped
