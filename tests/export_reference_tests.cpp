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
#include "source_tree.h"
#include "testkit/testkit.h"

namespace {

using reference::Check;
using reference::CheckTable;
using reference::ParseDef;
using reference::ReadFile;

// One row names the same library four times, as export file, reference, built DLL and public
// header. The tests below loop over the rows, so a library gets every one of those checks by being
// added here.
struct Published {
  const char *lpszDef;        // the export file, from the source root
  const char *lpszReference;  // its reference
  const wchar_t *lpwszFile;   // the built DLL
  const char *lpszHeader;     // its public header's file name, wherever in the tree it lies
};

// The first column must be spelled just as kExportFiles spells it, since the two are compared as
// plain text.
const Published kPublished[] = {
    {"nameplate/nameplate32.def", "nameplate/EXPORTS.md", L"Nameplate32.dll", "nameplate32.h"},
    {"reclaimer/reclaimer32.def", "reclaimer/EXPORTS.md", L"Reclaimer32.dll", "reclaimer32.h"},
    {"basekit/basekit32.def", "basekit/EXPORTS-Basekit32.md", L"Basekit32.dll", "basekit32.h"},
    {"basekit/basekit.def", "basekit/EXPORTS-Basekit.md", L"Basekit.dll", "basekit.h"},
    {"chronale/chronale.def", "chronale/EXPORTS.md", L"Chronale.dll", "chronale.h"},
    {"bytefence/bytefence.def", "bytefence/EXPORTS.md", L"Bytefence.dll", "bytefence.h"},
    {"outside/twinery1/twinery1.def", "outside/twinery1/EXPORTS.md", L"Twinery1.dll", "twinery1.h"},
};

// Export files that need no reference of their own: the Wine-only stand-in of a platform DLL,
// whose one export is the platform's routine (platform/tdh/README.md describes it), and the
// format-strings library's, which exports nothing (TEMPLATES.md lists its templates).
const char *const kUnpublished[] = {"platform/tdh/tdh.def", "outside/formatstrings/formatstrings.def"};

// Joins the two parts without adding a separator, and the paths in the tables have no leading
// slash, so SOURCE_ROOT has to end with one.
std::string Source(const char *lpszPath) { return std::string(SOURCE_ROOT) + lpszPath; }

// Each problem starts with a line break, so the list begins under the assertion's own message; no
// problems give an empty text.
std::string Joined(const std::vector<std::string> &problems) {
  std::string text;
  for (const std::string &p : problems) text += "\n  " + p;
  return text;
}

TEST(ExportReference, ExistsForEveryExportFileOfTheTree) {
  // An empty list would let the loop below pass without having compared anything.
  ASSERT_GT(std::size(kExportFiles), 0u);
  for (const char *lpszDef : kExportFiles) {
    bool covered = false;
    for (const Published &p : kPublished) covered = covered || std::string(p.lpszDef) == lpszDef;
    for (const char *lpszOther : kUnpublished) covered = covered || std::string(lpszOther) == lpszDef;
    // An expectation, not an assertion, so that one run lists every export file left uncovered.
    EXPECT_TRUE(covered) << lpszDef << " has no export reference";
  }
}

TEST(ExportReference, DescribesEveryExportOfItsExportFile) {
  for (const Published &p : kPublished) {
    SCOPED_TRACE(p.lpszReference);
    std::vector<reference::DefExport> def = ParseDef(ReadFile(Source(p.lpszDef)));
    // Stops at the cause. With no exports to compare against, Check would instead report the
    // reference's rows as exports that the export file lacks.
    ASSERT_FALSE(def.empty()) << "no export read from " << p.lpszDef;
    std::string markdown = ReadFile(Source(p.lpszReference));
    ASSERT_FALSE(markdown.empty()) << "cannot read " << p.lpszReference;
    std::vector<std::string> problems = Check(def, markdown);
    EXPECT_TRUE(problems.empty()) << Joined(problems);
  }
}

// The export file says what should be exported; this reads what the linked DLL does export. Only
// ordinal and name are compared, because a PE export table records neither the convention nor the
// bytes popped.
TEST(ExportReference, ListsExactlyTheBuiltExportTable) {
  for (const Published &p : kPublished) {
    SCOPED_TRACE(p.lpszReference);
    std::vector<reference::TableEntry> table;
    for (const testkit::Export &e : testkit::ReadExports(testkit::BinFile(p.lpwszFile)))
      table.push_back({e.ordinal, e.name});
    ASSERT_FALSE(table.empty());
    std::vector<std::string> problems = CheckTable(table, ReadFile(Source(p.lpszReference)));
    EXPECT_TRUE(problems.empty()) << Joined(problems);
  }
}

// The "Version a.b.c.d" a reference states, as text.
std::wstring StatedVersion(const std::string &markdown) {
  // The match results point into markdown rather than copy it, so the group is widened into a
  // string of its own before returning.
  std::smatch m;
  static const std::regex version("Version\\s+([0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+)");
  return std::regex_search(markdown, m, version) ? testkit::Widen(m[1]) : std::wstring();
}

TEST(ExportReference, StatesTheBuiltFilesVersion) {
  std::vector<std::pair<std::string, std::wstring>> documents;
  for (const Published &p : kPublished) documents.push_back({p.lpszReference, p.lpwszFile});
  // This library has no row in kPublished because it exports nothing, but its document states a
  // version all the same.
  documents.push_back({"outside/formatstrings/TEMPLATES.md", L"ReformatSysDate_P6C_FormatStrings.dll"});
  for (const auto &d : documents) {
    SCOPED_TRACE(d.first);
    testkit::VersionInfo built = testkit::ReadVersion(testkit::BinFile(d.second));
    ASSERT_TRUE(built.found);
    EXPECT_EQ(built.fileVersion, StatedVersion(ReadFile(Source(d.first.c_str()))));
  }
}

// The tree's header of that file name; empty when there is none, or more than one.
std::string HeaderPath(const std::string &name) {
  std::string found;
  int count = 0;
  for (const char *lpszPath : kHeaderFiles) {
    std::string path = lpszPath;
    // The path must be the name itself or end in a slash and the name, so a longer file name with
    // the same ending does not match. For basekit.h (9 characters) and basekit/basekit.h (17), the
    // comparison starts at 17 - 9 - 1 = 7, the slash. The size test comes first because that
    // subtraction would wrap round for a shorter path.
    if (path == name || (path.size() > name.size() && path.compare(path.size() - name.size() - 1, std::string::npos, "/" + name) == 0)) {
      found = path;
      ++count;
    }
  }
  return count == 1 ? found : std::string();
}

TEST(ExportReference, GivesTheDeclarationsOfThePublicHeader) {
  for (const Published &p : kPublished) {
    SCOPED_TRACE(p.lpszReference);
    std::string header = HeaderPath(p.lpszHeader);
    ASSERT_FALSE(header.empty()) << "no single " << p.lpszHeader << " in the tree";
    std::vector<std::string> declarations = reference::HeaderDeclarations(ReadFile(Source(header.c_str())));
    ASSERT_FALSE(declarations.empty()) << header;
    // The check runs from the reference to the header: a declaration in the table that the header
    // lacks is a problem, but a header declaration that the table lacks is not, as the Name
    // routine of the header fixture below shows.
    std::vector<std::string> problems = reference::CheckDeclarations(ReadFile(Source(p.lpszReference)), declarations);
    EXPECT_TRUE(problems.empty()) << Joined(problems);
  }
}

// The checker itself, on small fixtures: each fault must be found and named.
const char kFixtureDef[] =
    "LIBRARY Fixture\n"
    "EXPORTS\n"
    "_Open@8 = Open@8 @1 ; a comment\n"
    "Close @2\n";

// The rows bring their own line ends, so the line break added after them makes the blank line that
// closes the table before the sections start.
std::string FixtureReference(const std::string &rows, const std::string &sections) {
  return "# Fixture\n\n| Ordinal | Export name | Convention | Bytes popped | C declaration |\n"
         "|---:|---|---|---:|---|\n" +
         rows + "\n" + sections;
}

// The two int arguments take 4 bytes each, which makes the 8 bytes popped agree with the @8 of the
// name.
const char kRowOpen[] = "| 1 | `_Open@8` | stdcall | 8 | `int __stdcall Open(int a, int b)` |\n";
const char kRowClose[] = "| 2 | `Close` | cdecl | 0 | `void __cdecl Close(void)` |\n";
// All five paragraphs a section needs. The "paragraph missing" case counts on that number: it
// gives two and expects three problems.
const char kBody[] =
    "- **Arguments**: a.\n- **Result**: b.\n- **Last error**: c.\n- **Exceptions**: d.\n"
    "- **Thread safety**: e.\n";

// Both sections get the full body, so a caller takes away one export's section simply by passing
// another name in its place.
std::string SectionsFor(const char *lpszFirst, const char *lpszSecond) {
  return std::string("### `") + lpszFirst + "`\n\n" + kBody + "\n### `" + lpszSecond + "`\n\n" + kBody;
}

TEST(ExportReferenceCheck, ReadsTheExportFile) {
  std::vector<reference::DefExport> def = ParseDef(kFixtureDef);
  ASSERT_EQ(2u, def.size());
  EXPECT_EQ("_Open@8", def[0].name);
  // The symbol stands to the right of the equals sign and keeps its own @8; only the separate @1
  // is the ordinal, and the text after the semicolon is dropped.
  EXPECT_EQ("Open@8", def[0].symbol);
  EXPECT_EQ(1u, def[0].ordinal);
  EXPECT_TRUE(def[0].CalleeCleans());
  EXPECT_EQ(8, def[0].BytesPopped());
  // Without an equals sign the export's name is its symbol too. Having no @ suffix, it reads as
  // cdecl, where the caller cleans the stack and the routine pops nothing.
  EXPECT_EQ("Close", def[1].symbol);
  EXPECT_FALSE(def[1].CalleeCleans());
  EXPECT_EQ(0, def[1].BytesPopped());
}

// The baseline for NamesEachFault, whose cases each depart from this reference in one respect.
// Comparing with an empty vector, rather than testing for emptiness, makes a failure print the
// messages.
TEST(ExportReferenceCheck, PassesAFaithfulReference) {
  std::string markdown = FixtureReference(std::string(kRowOpen) + kRowClose, SectionsFor("_Open@8", "Close"));
  EXPECT_EQ(std::vector<std::string>(), Check(ParseDef(kFixtureDef), markdown));
}

TEST(ExportReferenceCheck, NamesEachFault) {
  struct Case {
    const char *lpszWhat;
    std::string markdown;
    const char *lpszExpected;  // a part of the last message expected
    // The exact number, so that a fault which also sets off an unrelated message fails the case.
    size_t cProblems;
  };
  const std::string both = SectionsFor("_Open@8", "Close");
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
    // Has to stop the test on a mismatch: back() below needs at least one problem, and every case
    // expects one or more.
    ASSERT_EQ(c.cProblems, problems.size()) << Joined(problems);
    EXPECT_NE(std::string::npos, problems.back().find(c.lpszExpected)) << Joined(problems);
  }
}

TEST(ExportReferenceCheck, ReadsTheDeclarationsOfAHeader) {
  // Holds what the reader must skip (a commented-out declaration, a macro, conditionals, the
  // extern "C" braces, a typedef) and what it must even out: an API macro in front, a declaration
  // over two lines, stray spaces and a star set against the type.
  const char kHeader[] =
      "/* int __stdcall Commented(int a); */\n#define MACRO(x) f(x)\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n"
      "typedef struct Pair { int a; } Pair;\n"
      "FIXTURE_API int __stdcall Open(int a,\n                          int  b); // trailing\n"
      "void __cdecl Close( void );\nchar* __cdecl Name(void);\n#ifdef __cplusplus\n}\n#endif\n";
  EXPECT_EQ((std::vector<std::string>{"int __stdcall Open(int a, int b)", "void __cdecl Close(void)",
                                      "char *__cdecl Name(void)"}),
            reference::HeaderDeclarations(kHeader));
  // The sections are left empty because the declarations are compared with the table's rows alone.
  std::string markdown = FixtureReference(std::string(kRowOpen) + kRowClose, "");
  EXPECT_TRUE(reference::CheckDeclarations(markdown, reference::HeaderDeclarations(kHeader)).empty());
  // Only the second parameter's type differs, long for int, so Open must be reported and Close
  // must not.
  std::vector<std::string> problems =
      reference::CheckDeclarations(markdown, {"int __stdcall Open(int a, long b)", "void __cdecl Close(void)"});
  ASSERT_EQ(1u, problems.size()) << Joined(problems);
  EXPECT_NE(std::string::npos, problems[0].find("@1 _Open@8: 'int __stdcall Open(int a, int b)' is not declared"));
}

TEST(ExportReferenceCheck, ComparesTheBuiltTable) {
  std::string markdown = FixtureReference(std::string(kRowOpen) + kRowClose, SectionsFor("_Open@8", "Close"));
  EXPECT_TRUE(CheckTable({{1, "_Open@8"}, {2, "Close"}}, markdown).empty());
  std::vector<std::string> problems = CheckTable({{1, "_Open@8"}, {2, "Close"}, {4, "Extra"}}, markdown);
  ASSERT_EQ(1u, problems.size()) << Joined(problems);
  EXPECT_NE(std::string::npos, problems[0].find("@4 Extra: in the built file, not in the reference"));
  // Close has moved from ordinal 2 to 3 in the built table, and one moved export counts as two
  // problems.
  problems = CheckTable({{1, "_Open@8"}, {3, "Close"}}, markdown);
  EXPECT_EQ(2u, problems.size()) << Joined(problems);
}

// ---- The format-strings library: its templates by id -------------------------------------

BOOL CALLBACK CollectBlock(HMODULE, LPCWSTR, LPWSTR lpName, LONG_PTR lParam) {
  // A resource name is either a number packed into the pointer or a real string. String table
  // blocks go by number, and the cast is valid for that form only. lParam carries the caller's
  // vector.
  if (IS_INTRESOURCE(lpName)) ((std::vector<UINT> *)lParam)->push_back((UINT)(ULONG_PTR)lpName);
  return TRUE;
}

// Every string of the file's string table, by id, without the stored NUL.
std::map<UINT, std::wstring> StringTable(const std::wstring &file) {
  std::map<UINT, std::wstring> strings;
  // Loaded as data, the file is mapped for its resources only: no entry point runs and no imports
  // are resolved.
  HMODULE hFile = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (hFile == nullptr) return strings;
  std::vector<UINT> blocks;
  EnumResourceNamesW(hFile, (LPCWSTR)RT_STRING, CollectBlock, (LONG_PTR)&blocks);
  for (UINT block : blocks) {
    // A string table block holds 16 consecutive ids and blocks count from 1, so block 1 covers ids
    // 0 to 15 and block 3 covers 32 to 47, template 43 among them.
    for (UINT id = (block - 1) * 16; id < block * 16; ++id) {
      LPCWSTR lpText = nullptr;
      // With a buffer size of 0, LoadStringW copies nothing: it stores a pointer to the resource
      // itself in lpText and returns the length. That text need not end in a NUL, so the length
      // alone bounds it.
      int cch = LoadStringW(hFile, id, (LPWSTR)&lpText, 0);
      // Unused ids of a block give length 0 and are left out. One NUL stored at the end is cut
      // off, so a stored length of 5 that includes it gives 4 characters.
      if (cch > 0 && lpText != nullptr) strings[id] = std::wstring(lpText, cch > 0 && lpText[cch - 1] == 0 ? cch - 1 : cch);
    }
  }
  // Must follow the loop, since lpText points into the mapped file; the map holds copies and
  // outlives it.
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
    // A last line without a line break runs to the end of the text; start then lies past the end
    // and the loop finishes.
    if (end == std::string::npos) end = markdown.size();
    std::string line = markdown.substr(start, end - start);
    start = end + 1;
    if (line.rfind("| Id |", 0) == 0) {
      inTable = true;
      continue;
    }
    // The first line that is not a table row ends the table, so numbered rows of other tables are
    // not taken for templates.
    if (line.empty() || line[0] != '|') {
      inTable = false;
      continue;
    }
    // The id's first digit is expected right after "| ", at index 2. This passes over the
    // separator row, which has a dash there, and the length test keeps the index in range.
    if (!inTable || line.size() < 3 || !isdigit((unsigned char)line[2])) continue;
    size_t open = line.find('`'), close = line.find('`', open + 1);
    if (open == std::string::npos || close == std::string::npos) continue;
    // stoul stops at the first character that is not a digit, so "| 43 | ..." gives 43. The
    // template is the text between the row's first two backticks, and a repeated id keeps its last
    // row.
    templates[(UINT)std::stoul(line.substr(2))] = testkit::Widen(line.substr(open + 1, close - open - 1));
  }
  return templates;
}

TEST(TemplateReference, ListsEveryTemplateOfTheBuiltLibraryAsStored) {
  std::map<UINT, std::wstring> built = StringTable(testkit::BinFile(L"ReformatSysDate_P6C_FormatStrings.dll"));
  // Also catches a file that could not be loaded, for which StringTable returns an empty map.
  ASSERT_TRUE(built.count(8) && built.count(43)) << "the programs' templates 8 and 43";
  std::map<UINT, std::wstring> documented =
      DocumentedTemplates(ReadFile(Source("outside/formatstrings/TEMPLATES.md")));
  // Comparing whole maps works both ways: a template missing from the document, a documented id
  // the library lacks and a difference in the text each fail.
  EXPECT_EQ(built, documented);
}

}  // namespace
