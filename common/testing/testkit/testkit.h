// Helpers for tests that check the system's binaries at the binary level: export and import
// tables read from the built files, stack cleanup of a call, version blocks, file locations.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace testkit {

// ---- Files of the build -------------------------------------------------------------------

// The folder of the running test program, where every binary of the build lies.
std::wstring BinDir();
// BinDir() + L"\\" + name.
std::wstring BinFile(const std::wstring& name);
// UTF-16 to UTF-8 and back, for messages and comparisons.
std::string Narrow(const std::wstring& text);
std::wstring Widen(const std::string& text);

// ---- PE tables, read from the file itself (not from a loaded image) -----------------------

struct Export {
  uint32_t ordinal;   // biased: the number importers bind by
  std::string name;   // empty for an export by ordinal only
  bool operator==(const Export& other) const {
    return ordinal == other.ordinal && name == other.name;
  }
};

struct Import {
  std::string dll;    // as the import table spells it
  std::string name;   // empty when bound by ordinal
  uint32_t ordinal;   // when bound by ordinal, else 0
  bool operator==(const Import& other) const {
    return dll == other.dll && name == other.name && ordinal == other.ordinal;
  }
};

inline void PrintTo(const Export& e, std::ostream* os) {
  *os << "@" << e.ordinal << " " << (e.name.empty() ? "(no name)" : e.name);
}
inline void PrintTo(const Import& i, std::ostream* os) {
  *os << i.dll << "!" << (i.name.empty() ? "@" + std::to_string(i.ordinal) : i.name);
}

// Every export of the file, in ordinal order. Throws std::runtime_error on a malformed file.
std::vector<Export> ReadExports(const std::wstring& file);
// Every import of the file, in table order. Throws std::runtime_error on a malformed file.
std::vector<Import> ReadImports(const std::wstring& file);
// The imports of one DLL (case-insensitive name match).
std::vector<Import> ImportsFrom(const std::wstring& file, const std::string& dll);
// The names the file imports from one DLL, sorted (an import by ordinal gives an empty name).
std::vector<std::string> ImportedNames(const std::wstring& file, const std::string& dll);

// The layout of an image as its file states it, for checks of how it was built.
struct ImageSection {
  std::string name;          // as the section table spells it ("/4" style long names as is)
  uint32_t rva = 0;
  uint32_t virtualSize = 0;
  uint32_t characteristics = 0;  // IMAGE_SCN_*
  std::string bytes;         // the raw data the file holds for it
};

struct ImageLayout {
  uint16_t fileCharacteristics = 0;  // IMAGE_FILE_*
  uint16_t dllCharacteristics = 0;   // IMAGE_DLLCHARACTERISTICS_*
  uint32_t imageBase = 0;
  uint32_t entryPoint = 0;           // an RVA; 0 for none
  // The flags of the debug directory's extended DLL characteristics entry
  // (IMAGE_DLLCHARACTERISTICS_EX_*: 1 is CET shadow-stack compatible); 0 without one.
  uint32_t extendedDllCharacteristics = 0;
  std::vector<ImageSection> sections;
  // The RVAs of the 32-bit addresses that the loader rebases (the base relocations).
  std::vector<uint32_t> relocatedWords;
  // The COFF symbol table (name as stored, with its leading underscore) to RVA, for symbols of
  // a section; empty for a stripped file. The first of several equal names is kept.
  std::vector<std::pair<std::string, uint32_t>> symbols;

  const ImageSection* SectionAt(uint32_t rva) const;
  // The 32-bit word at an RVA of the file's data; false when no section holds it.
  bool WordAt(uint32_t rva, uint32_t* value) const;
  // The RVA of a symbol; false when the table has no such name.
  bool Symbol(const std::string& name, uint32_t* rva) const;
};

// Throws std::runtime_error on a malformed file.
ImageLayout ReadImageLayout(const std::wstring& file);

// ---- Calls with a measured stack ----------------------------------------------------------

struct CallResult {
  uint32_t eax;
  uint32_t edx;
  int32_t bytesRemoved;  // how many argument bytes the callee popped (0 for caller-cleans)
};

// Pushes the 32-bit words of args (the first one last, so that it lies lowest), calls fn and
// reports what it returned and how far it moved the stack pointer.
CallResult CallMeasuringStack(const void* fn, std::initializer_list<uint32_t> args);

template <typename T>
uint32_t Word(T value) {
  return (uint32_t)(uintptr_t)value;
}

// ---- Version blocks -----------------------------------------------------------------------

struct VersionInfo {
  bool found = false;
  std::wstring fileVersion;      // from the fixed block, "a.b.c.d"
  std::wstring productVersion;   // from the fixed block
  std::wstring fileDescription;  // from the 040904b0 string table
};

VersionInfo ReadVersion(const std::wstring& file);
// One value of the file's 040904b0 string table ("CompanyName", ...); empty when absent.
std::wstring ReadVersionString(const std::wstring& file, const std::wstring& key);

// ---- Resources ----------------------------------------------------------------------------

struct Resource {
  bool found = false;
  std::string bytes;
};

// The bytes of resource (type, id) of the file, mapped as a data file.
Resource ReadResource(const std::wstring& file, LPCWSTR type, WORD id);

// ---- Pages ------------------------------------------------------------------------------------

// The page that holds an address, as VirtualQuery reports it.
struct Page {
  bool found = false;
  DWORD state = 0;                     // MEM_COMMIT for a page in use
  DWORD protect = 0;                   // PAGE_READONLY, PAGE_READWRITE, ...
  const void* allocationBase = nullptr;  // a module's handle for a page of its image
  // Committed, readable and not writable in any way (copy-on-write counts as writable).
  bool readOnly() const;
};

Page QueryPage(const void* lpAddress);

// A readable and writable page with a page behind it that may not be touched: a text placed
// to end at end() shows a routine that reads past its terminator by an access violation.
class PageBeforeNoAccess {
 public:
  PageBeforeNoAccess();
  ~PageBeforeNoAccess();
  PageBeforeNoAccess(const PageBeforeNoAccess&) = delete;
  PageBeforeNoAccess& operator=(const PageBeforeNoAccess&) = delete;
  bool ready() const { return ready_; }
  char* begin() const { return base_; }
  char* end() const { return base_ + size_; }
  SIZE_T size() const { return size_; }

 private:
  char* base_ = nullptr;
  SIZE_T size_ = 0;
  bool ready_ = false;
};

// ---- The calling thread ---------------------------------------------------------------------

// The calling thread's locale (and with it its ANSI code page) set for the life of the object,
// then put back; set() tells whether the platform took it.
class ThreadLocaleScope {
 public:
  explicit ThreadLocaleScope(LCID lcid) : saved_(GetThreadLocale()), set_(SetThreadLocale(lcid) != FALSE) {}
  ~ThreadLocaleScope() { SetThreadLocale(saved_); }
  ThreadLocaleScope(const ThreadLocaleScope&) = delete;
  ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;
  bool set() const { return set_; }

 private:
  LCID saved_;
  bool set_;
};

}  // namespace testkit
