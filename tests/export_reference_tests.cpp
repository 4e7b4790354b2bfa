// The export references against the export files and the built DLLs: every export with its
// ordinal, name, convention and bytes popped, and a section that says what it takes, gives,
// sets and raises. The format-strings library's reference lists its templates instead.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "reference_check.h"
#include "shipped_files.h"
#include "source_tree.h"
#include "testkit/testkit.h"

namespace {

using reference::Check;
using reference::CheckTable;
using reference::ParseDef;
using reference::ReadFile;

// The export file's library name (its LIBRARY line), or empty.
std::string LibraryOf(const std::string &def) {
  std::smatch m;
  // LIBRARY must begin the text or follow a newline, and its name ends at a blank, a line end or a
  // semicolon: "LIBRARY Fixture\n" gives "Fixture". Group 1 only takes up the line start, so the
  // name is group 2.
  static const std::regex library("(^|\n)LIBRARY[ \t]+([^ \t\r\n;]+)");
  return std::regex_search(def, m, library) ? m[2].str() : std::string();
}

// Nothing is put between the two parts, so SOURCE_ROOT has to end in a separator for relative
// paths such as the ones used below.
std::string Source(const std::string &path) { return std::string(SOURCE_ROOT) + path; }

// The file's name without its suffix.
std::string BaseName(const std::wstring &file) { return testkit::Narrow(file.substr(0, file.rfind(L'.'))); }

// Every shipped DLL with code that a developer gets (the runtime component of the record of
// shipped files) publishes a reference and a header; the export file is the one of the
// deliverables' folders that names the DLL.
struct Published {
  // Stays empty when no export file names the DLL; ExistsForEveryExportFileOfTheTree turns that
  // into a failure.
  std::string def;        // the export file, from the source root
  std::string reference;  // its reference
  std::wstring file;      // the built DLL, as linked
  std::string header;     // its public header
};

// Reads the record afresh on each call and keeps the rows that have code, belong to the runtime
// component and end in ".dll". The tests loop over the result, so an empty one would let them pass
// without checking anything; hence the failure raised at the end.
std::vector<Published> PublishedDlls() {
  std::vector<Published> published;
  for (const shipped::Row &row : shipped::Read()) {
    // The length is tested first because size() - 4 would wrap round for a shorter name and
    // compare would throw.
    if (!row.code || row.component != "runtime" || row.file.size() < 4 ||
        row.file.compare(row.file.size() - 4, 4, L".dll") != 0)
      continue;
    Published p{"", row.reference, shipped::BuildPath(row.linked), row.header};
    // The comparison is exact, case included, and has no suffix on the record's side: "LIBRARY
    // Fixture" matches Fixture.dll. The loop does not stop at a match, so if two export files name
    // one DLL the later one in kExportFiles is kept.
    for (const char *lpszDef : kExportFiles)
      if (LibraryOf(ReadFile(Source(lpszDef))) == BaseName(row.file)) p.def = lpszDef;
    published.push_back(p);
  }
  // ADD_FAILURE records the failure and carries on; the fatal ASSERT macros return without a value
  // and so cannot be used in a function that returns one.
  if (published.empty()) ADD_FAILURE() << "no DLL in the record of shipped files";
  return published;
}

std::string Joined(const std::vector<std::string> &problems) {
  std::string text;
  for (const std::string &p : problems) text += "\n  " + p;
  return text;
}

// Each export file names a shipped DLL; that DLL, if it is a deliverable with code, has its
// reference and header. (The Wine-only stand-in of a platform DLL, outside the default install,
// exports the platform's routine, which platform/tdh/README.md describes; the format-strings
// library exports nothing and TEMPLATES.md lists its templates.)
TEST(ExportReference, ExistsForEveryExportFileOfTheTree) {
  // With an empty list the loop below would run no checks and still pass.
  ASSERT_GT(std::size(kExportFiles), 0u);
  std::vector<shipped::Row> rows = shipped::Read();
  ASSERT_FALSE(rows.empty()) << "no record of shipped files";
  for (const char *lpszDef : kExportFiles) {
    SCOPED_TRACE(lpszDef);
    std::string library = LibraryOf(ReadFile(Source(lpszDef)));
    ASSERT_FALSE(library.empty()) << "no LIBRARY line";
    // Points into rows, which is why the record is held in a local for the whole test rather than
    // read inside the loop.
    const shipped::Row *shippedAs = nullptr;
    for (const shipped::Row &row : rows)
      if (BaseName(row.file) == library) shippedAs = &row;
    ASSERT_NE(nullptr, shippedAs) << library << " is not shipped";
    // Rows without code, or of another component, only need to be shipped; they may leave the
    // reference and header empty.
    if (shippedAs->code && shippedAs->component == "runtime") {
      EXPECT_FALSE(shippedAs->reference.empty()) << library << " has no export reference";
      EXPECT_FALSE(shippedAs->header.empty()) << library << " has no public header";
    }
  }
  // The opposite direction: the loop above goes from export files to shipped DLLs, this one from
  // published DLLs back to their export files.
  for (const Published &p : PublishedDlls()) EXPECT_FALSE(p.def.empty()) << p.reference << ": no export file";
}

TEST(ExportReference, DescribesEveryExportOfItsExportFile) {
  for (const Published &p : PublishedDlls()) {
    SCOPED_TRACE(p.reference);
    std::vector<reference::DefExport> def = ParseDef(ReadFile(Source(p.def)));
    // An ASSERT leaves the whole test, so the DLLs after this one are not examined in that run;
    // differences found by Check are only EXPECT failures and let the loop go on.
    ASSERT_FALSE(def.empty()) << "no export read from " << p.def;
    std::string markdown = ReadFile(Source(p.reference));
    ASSERT_FALSE(markdown.empty()) << "cannot read " << p.reference;
    std::vector<std::string> problems = Check(def, markdown);
    EXPECT_TRUE(problems.empty()) << Joined(problems);
  }
}

TEST(ExportReference, ListsExactlyTheBuiltExportTable) {
  for (const Published &p : PublishedDlls()) {
    SCOPED_TRACE(p.reference);
    std::vector<reference::TableEntry> table;
    // Only ordinal and name are compared here. The convention and the bytes popped are not
    // recorded in a PE export table, so they are checked against the export file's decorated names
    // instead.
    for (const testkit::Export &e : testkit::ReadExports(p.file)) table.push_back({e.ordinal, e.name});
    ASSERT_FALSE(table.empty());
    std::vector<std::string> problems = CheckTable(table, ReadFile(Source(p.reference)));
    EXPECT_TRUE(problems.empty()) << Joined(problems);
  }
}

// The "Version a.b.c.d" a reference states, as text.
std::wstring StatedVersion(const std::string &markdown) {
  std::smatch m;
  // All four numbers are required, so "Version 1.2.3" does not match and gives an empty string.
  // The first match in the document counts.
  static const std::regex version("Version\\s+([0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+)");
  return std::regex_search(markdown, m, version) ? testkit::Widen(m[1]) : std::wstring();
}

// Every reference the record names, the format-strings library's template list included.
TEST(ExportReference, StatesTheBuiltFilesVersion) {
  // Counts the references actually compared, so that a record that is missing or names none fails
  // instead of passing with no comparison made.
  int documents = 0;
  for (const shipped::Row &row : shipped::Read()) {
    if (row.reference.empty()) continue;
    SCOPED_TRACE(row.reference);
    ++documents;
    testkit::VersionInfo built = testkit::ReadVersion(shipped::BuildPath(row.linked));
    ASSERT_TRUE(built.found);
    // A reference that states no version yields an empty string, which shows up here as a mismatch
    // with the built file's version.
    EXPECT_EQ(built.fileVersion, StatedVersion(ReadFile(Source(row.reference))));
  }
  EXPECT_GT(documents, 0) << "no reference in the record of shipped files";
}

TEST(ExportReference, GivesTheDeclarationsOfThePublicHeader) {
  for (const Published &p : PublishedDlls()) {
    SCOPED_TRACE(p.reference);
    ASSERT_FALSE(p.header.empty());
    std::vector<std::string> declarations = reference::HeaderDeclarations(ReadFile(Source(p.header)));
    // Stops before the comparison when nothing was read from the header, since each declaration in
    // the reference would then be reported as undeclared and hide the real cause.
    ASSERT_FALSE(declarations.empty()) << p.header;
    std::vector<std::string> problems = reference::CheckDeclarations(ReadFile(Source(p.reference)), declarations);
    EXPECT_TRUE(problems.empty()) << Joined(problems);
  }
}

// The checker itself, on small fixtures: each fault must be found and named.
const char kFixtureDef[] =
    "LIBRARY Fixture\n"
    "EXPORTS\n"
    "_Open@8 = Open@8 @1 ; a comment\n"
    "Close @2\n";

// Each row passed in must end with its own newline; the one added after them makes the blank line
// that closes the table before the sections start.
std::string FixtureReference(const std::string &rows, const std::string &sections) {
  return "# Fixture\n\n| Ordinal | Export name | Convention | Bytes popped | C declaration |\n"
         "|---:|---|---|---:|---|\n" +
         rows + "\n" + sections;
}

// Agrees with the fixture's export file on each point: ordinal 1, and two 4-byte ints make the 8
// bytes that the @8 of the name states. The fault cases below replace or drop one such row at a
// time.
const char kRowOpen[] = "| 1 | `_Open@8` | stdcall | 8 | `int __stdcall Open(int a, int b)` |\n";
const char kRowClose[] = "| 2 | `Close` | cdecl | 0 | `void __cdecl Close(void)` |\n";
// The five labelled paragraphs a section needs. The "paragraph missing" case counts on this
// number: a section with only the first two lacks three.
const char kBody[] =
    "- **Arguments**: a.\n- **Result**: b.\n- **Last error**: c.\n- **Exceptions**: d.\n"
    "- **Thread safety**: e.\n";

std::string SectionsFor(const char *lpszFirst, const char *lpszSecond) {
  return std::string("### `") + lpszFirst + "`\n\n" + kBody + "\n### `" + lpszSecond + "`\n\n" + kBody;
}

TEST(ExportReferenceCheck, ReadsTheExportFile) {
  std::vector<reference::DefExport> def = ParseDef(kFixtureDef);
  ASSERT_EQ(2u, def.size());
  EXPECT_EQ("_Open@8", def[0].name);
  // With "=", the left side is the exported name and the right side the symbol behind it. Close
  // has no "=", so its name serves as both, and without an @ suffix it counts as cdecl with 0
  // bytes popped.
  EXPECT_EQ("Open@8", def[0].symbol);
  EXPECT_EQ(1u, def[0].ordinal);
  EXPECT_TRUE(def[0].CalleeCleans());
  EXPECT_EQ(8, def[0].BytesPopped());
  EXPECT_EQ("Close", def[1].symbol);
  EXPECT_FALSE(def[1].CalleeCleans());
  EXPECT_EQ(0, def[1].BytesPopped());
}

TEST(ExportReferenceCheck, PassesAFaithfulReference) {
  std::string markdown = FixtureReference(std::string(kRowOpen) + kRowClose, SectionsFor("_Open@8", "Close"));
  // Comparing with an empty vector, rather than asking empty(), makes a failure print the problems
  // themselves.
  EXPECT_EQ(std::vector<std::string>(), Check(ParseDef(kFixtureDef), markdown));
}

TEST(ExportReferenceCheck, NamesEachFault) {
  struct Case {
    const char *lpszWhat;
    std::string markdown;
    const char *lpszExpected;  // a part of the last message expected
    // The exact number of problems, so that a fault which also sets off unrelated messages fails
    // the case.
    size_t cProblems;
  };
  const std::string both = SectionsFor("_Open@8", "Close");
  // Each case departs from the faithful reference in one respect. In "paragraph missing" a second
  // section for Close follows the complete one, and the three problems expected are those of the
  // second, so the complete one must not cover for it.
  const Case cases[] = {
      {"export left out", FixtureReference(kRowOpen, both), "@2 Close: missing from the summary table", 1},
      {"wrong ordinal",
       FixtureReference(std::string(kRowOpen) + "| 3 | `Close` | cdecl | 0 | `void __cdecl Close(void)` |\n", both),
       "the reference gives ordinal 3", 1},
      {"bytes popped against the name",
       FixtureReference(std::string("| 1 | `_Open@8` | stdcall | 4 | `int __stdcall Open(int a)` |\n") + kRowClose,
                        both),
       "the name says 8", 2},  // the export file's symbol says 8 as well
      {"wrong convention",
       FixtureReference(std::string(kRowOpen) + "| 2 | `Close` | stdcall | 0 | `void __cdecl Close(void)` |\n",
                        both),
       "convention 'stdcall', the export file says cdecl", 1},
      {"declaration of the other convention",
       FixtureReference(std::string(kRowOpen) + "| 2 | `Close` | cdecl | 0 | `void __stdcall Close(void)` |\n",
                        both),
       "spells another convention", 1},
      {"section missing", FixtureReference(std::string(kRowOpen) + kRowClose, SectionsFor("_Open@8", "Other")),
       "@2 Close: no section", 1},
      {"paragraph missing",
       FixtureReference(std::string(kRowOpen) + kRowClose,
                        both + "\n### `Close`\n\n- **Arguments**: a.\n- **Result**: b.\n"),
       "its section lacks **Thread safety**", 3},
      {"export that does not exist",
       FixtureReference(std::string(kRowOpen) + kRowClose + "| 3 | `Gone` | cdecl | 0 | `void __cdecl Gone(void)` |\n",
                        both + "\n### `Gone`\n\n" + kBody),
       "@3 Gone: in the reference, not in the export file", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    std::vector<std::string> problems = Check(ParseDef(kFixtureDef), c.markdown);
    // Has to be fatal and come before back(): each case expects at least one problem, so past this
    // point the vector is not empty.
    ASSERT_EQ(c.cProblems, problems.size()) << Joined(problems);
    EXPECT_NE(std::string::npos, problems.back().find(c.lpszExpected)) << Joined(problems);
  }
}

TEST(ExportReferenceCheck, ReadsTheDeclarationsOfAHeader) {
  const char kHeader[] =
      "/* int __stdcall Commented(int a); */\n#define MACRO(x) f(x)\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n"
      "typedef struct Pair { int a; } Pair;\n"
      "FIXTURE_API int __stdcall Open(int a,\n                          int  b); // trailing\n"
      "void __cdecl Close( void );\nchar* __cdecl Name(void);\n#ifdef __cplusplus\n}\n#endif\n";
  // The comment, the macro, the preprocessor lines and the typedef are dropped, as is the
  // FIXTURE_API prefix. Spacing is made uniform so that layout cannot cause a mismatch: the
  // two-line Open becomes one line, "( void )" becomes "(void)" and "char* " becomes "char *".
  EXPECT_EQ((std::vector<std::string>{"int __stdcall Open(int a, int b)", "void __cdecl Close(void)",
                                      "char *__cdecl Name(void)"}),
            reference::HeaderDeclarations(kHeader));
  std::string markdown = FixtureReference(std::string(kRowOpen) + kRowClose, "");
  // The header also declares Name, which the reference does not list, and that is accepted: the
  // check goes from the reference to the header, not back.
  EXPECT_TRUE(reference::CheckDeclarations(markdown, reference::HeaderDeclarations(kHeader)).empty());
  std::vector<std::string> problems =
      reference::CheckDeclarations(markdown, {"int __stdcall Open(int a, long b)", "void __cdecl Close(void)"});
  // Only the type of b differs, long against int, so the whole text of a declaration counts and
  // not just the function's name. The unmatched header line adds no second problem.
  ASSERT_EQ(1u, problems.size()) << Joined(problems);
  EXPECT_NE(std::string::npos, problems[0].find("@1 _Open@8: 'int __stdcall Open(int a, int b)' is not declared"));
}

TEST(ExportReferenceCheck, ComparesTheBuiltTable) {
  std::string markdown = FixtureReference(std::string(kRowOpen) + kRowClose, SectionsFor("_Open@8", "Close"));
  EXPECT_TRUE(CheckTable({{1, "_Open@8"}, {2, "Close"}}, markdown).empty());
  std::vector<std::string> problems = CheckTable({{1, "_Open@8"}, {2, "Close"}, {4, "Extra"}}, markdown);
  ASSERT_EQ(1u, problems.size()) << Joined(problems);
  EXPECT_NE(std::string::npos, problems[0].find("@4 Extra: in the built file, not in the reference"));
  problems = CheckTable({{1, "_Open@8"}, {3, "Close"}}, markdown);
  // An export at another ordinal counts twice: Close is expected at 2 and found at 3.
  EXPECT_EQ(2u, problems.size()) << Joined(problems);
}

// ---- The format-strings library: its templates by id -------------------------------------

BOOL CALLBACK CollectBlock(HMODULE, LPCWSTR, LPWSTR lpName, LONG_PTR lParam) {
  // String tables are stored in numbered blocks, so the name is an integer carried in the pointer;
  // a real string name is skipped because its address is no block number. lParam is the vector
  // that StringTable passes in.
  if (IS_INTRESOURCE(lpName)) ((std::vector<UINT> *)lParam)->push_back((UINT)(ULONG_PTR)lpName);
  return TRUE;
}

// Every string of the file's string table, by id, without the stored NUL.
std::map<UINT, std::wstring> StringTable(const std::wstring &file) {
  std::map<UINT, std::wstring> strings;
  // Loaded as data, the file is mapped for its resources without running any of its code. On
  // failure the map stays empty, and the test's check for templates 8 and 43 reports it.
  HMODULE hFile = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (hFile == nullptr) return strings;
  std::vector<UINT> blocks;
  EnumResourceNamesW(hFile, (LPCWSTR)RT_STRING, CollectBlock, (LONG_PTR)&blocks);
  for (UINT block : blocks) {
    // A block holds 16 consecutive ids and blocks are numbered from 1: block 1 has ids 0 to 15,
    // and id 43 lies in block 3, which has 32 to 47.
    for (UINT id = (block - 1) * 16; id < block * 16; ++id) {
      LPCWSTR lpText = nullptr;
      // A buffer size of 0 makes LoadStringW store a pointer to the resource text itself in lpText
      // and return its length. That text need not end in a NUL, so the length has to be used.
      int cch = LoadStringW(hFile, id, (LPWSTR)&lpText, 0);
      // An unused id in a block gives length 0 and is left out. The text is copied, since the
      // pointer is good only until FreeLibrary below.
      if (cch > 0 && lpText != nullptr) strings[id] = std::wstring(lpText, cch > 0 && lpText[cch - 1] == 0 ? cch - 1 : cch);
    }
  }
  FreeLibrary(hFile);
  return strings;
}

// The rows "| id | `template` | ... |" of the table whose header begins "| Id |".
std::map<UINT, std::wstring> DocumentedTemplates(const std::string &markdown) {
  std::map<UINT, std::wstring> templates;
  bool inTable = false;
  size_t start = 0;
  while (start < markdown.size()) {
    size_t end = markdown.find('\n', start);
    // The last line may lack a newline; start then moves past the end and the loop stops.
    if (end == std::string::npos) end = markdown.size();
    std::string line = markdown.substr(start, end - start);
    start = end + 1;
    if (line.rfind("| Id |", 0) == 0) {
      inTable = true;
      continue;
    }
    // A line that does not begin with "|" ends the table, so numbered rows of a later table with
    // another heading are not taken for templates.
    if (line.empty() || line[0] != '|') {
      inTable = false;
      continue;
    }
    // A row needs a digit right after "| ", which also passes over the separator row of dashes.
    // The cast keeps isdigit defined for bytes above 127.
    if (!inTable || line.size() < 3 || !isdigit((unsigned char)line[2])) continue;
    size_t open = line.find('`'), close = line.find('`', open + 1);
    if (open == std::string::npos || close == std::string::npos) continue;
    // stoul stops at the first character that is not a digit, so "43 | ..." gives 43. The template
    // is the text between the first two backticks, taken unchanged, so a "|" inside it does no
    // harm. If an id appears twice, the later row wins.
    templates[(UINT)std::stoul(line.substr(2))] = testkit::Widen(line.substr(open + 1, close - open - 1));
  }
  return templates;
}

TEST(TemplateReference, ListsEveryTemplateOfTheBuiltLibraryAsStored) {
  std::map<UINT, std::wstring> built = StringTable(testkit::BinFile(L"ReformatSysDate_P6C_FormatStrings.dll"));
  // Two empty maps would compare equal, so a library that could not be read has to be stopped
  // here.
  ASSERT_TRUE(built.count(8) && built.count(43)) << "the programs' templates 8 and 43";
  std::map<UINT, std::wstring> documented =
      DocumentedTemplates(ReadFile(Source("outside/formatstrings/TEMPLATES.md")));
  // Compares the whole maps: a template missing from either side fails, and so does any difference
  // in its text.
  EXPECT_EQ(built, documented);
}

}  // namespace
