/*
 * Parses PE32 files from their raw bytes, without loading them as modules, into lists of exports
 * and imports and a layout of sections, relocations and symbols. Each reader of a file goes
 * through a PeFile, which takes in the whole file, checks its headers and turns table RVAs into
 * file offsets. Fixed-size reads outside the file throw std::runtime_error. ImageLayout's lookups
 * work later on the copied data and no longer need the file.
 */
#include "testkit/testkit.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testkit {
namespace {

// The bytes of a PE file with the address translation of its section table.
class PeFile {
 public:
  explicit PeFile(const std::wstring& file) {
    std::ifstream in(file.c_str(), std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + Narrow(file));
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto dos = At<IMAGE_DOS_HEADER>(0);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE) throw std::runtime_error("not a PE file");
    nt_ = At<IMAGE_NT_HEADERS32>(dos.e_lfanew);
    if (nt_.Signature != IMAGE_NT_SIGNATURE ||
        nt_.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
      throw std::runtime_error("not a PE32 file");
    // The section table starts after the optional header, whose size the file states: with
    // e_lfanew 0x80 and a 224-byte optional header, it is at 0x80 + 24 + 224 = 0x178.
    size_t first = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                   nt_.FileHeader.SizeOfOptionalHeader;
    for (unsigned i = 0; i < nt_.FileHeader.NumberOfSections; ++i)
      sections_.push_back(At<IMAGE_SECTION_HEADER>(first + i * sizeof(IMAGE_SECTION_HEADER)));
  }

  IMAGE_DATA_DIRECTORY Directory(int index) const {
    return nt_.OptionalHeader.DataDirectory[index];
  }
  const IMAGE_NT_HEADERS32& Headers() const { return nt_; }
  const std::vector<IMAGE_SECTION_HEADER>& Sections() const { return sections_; }
  size_t Size() const { return bytes_.size(); }
  std::string Bytes(size_t offset, size_t count) const {
    if (offset > bytes_.size() || count > bytes_.size() - offset)
      throw std::runtime_error("read past the file's end");
    return std::string(bytes_.data() + offset, count);
  }

  template <typename T>
  T At(size_t offset) const {
    if (offset + sizeof(T) > bytes_.size()) throw std::runtime_error("read past the file's end");
    T value;
    // Table fields may lie at any alignment in the buffer, so the value is copied rather than read
    // through a cast pointer.
    std::memcpy(&value, bytes_.data() + offset, sizeof(T));
    return value;
  }

  template <typename T>
  T AtRva(uint32_t rva) const { return At<T>(Offset(rva)); }

  std::string StringAtRva(uint32_t rva) const {
    size_t offset = Offset(rva);
    std::string text;
    while (offset < bytes_.size() && bytes_[offset] != '\0') text += bytes_[offset++];
    return text;
  }

 private:
  // Uses the first section that covers the RVA: 0x2010 in a section at 0x2000 with raw data at
  // 0x600 gives 0x610. An address that no section covers, such as one in the headers, throws.
  size_t Offset(uint32_t rva) const {
    for (const auto& s : sections_) {
      uint32_t size = std::max(s.Misc.VirtualSize, s.SizeOfRawData);
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + size)
        return rva - s.VirtualAddress + s.PointerToRawData;
    }
    throw std::runtime_error("address outside every section");
  }

  std::vector<char> bytes_;
  IMAGE_NT_HEADERS32 nt_{};
  std::vector<IMAGE_SECTION_HEADER> sections_;
};

}  // namespace

std::vector<Export> ReadExports(const std::wstring& file) {
  PeFile pe(file);
  std::vector<Export> exports;
  IMAGE_DATA_DIRECTORY dir = pe.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  if (dir.VirtualAddress == 0) return exports;
  auto table = pe.AtRva<IMAGE_EXPORT_DIRECTORY>(dir.VirtualAddress);

  // The name table has its own order, so names are filed by function slot first and the second
  // loop then yields ordinal order; slots without a name keep an empty string.
  std::vector<std::string> names(table.NumberOfFunctions);
  for (DWORD i = 0; i < table.NumberOfNames; ++i) {
    uint32_t nameRva = pe.AtRva<uint32_t>(table.AddressOfNames + 4 * i);
    // This value is an unbiased index into the function table; Base is added only in the result,
    // so index 2 with Base 5 becomes ordinal 7.
    uint16_t index = pe.AtRva<uint16_t>(table.AddressOfNameOrdinals + 2 * i);
    if (index >= names.size()) throw std::runtime_error("name ordinal out of range");
    if (!names[index].empty()) throw std::runtime_error("two names for one export slot");
    names[index] = pe.StringAtRva(nameRva);
  }
  for (DWORD i = 0; i < table.NumberOfFunctions; ++i) {
    uint32_t rva = pe.AtRva<uint32_t>(table.AddressOfFunctions + 4 * i);
    if (rva == 0) continue;  // an unused ordinal
    exports.push_back(Export{table.Base + i, names[i]});
  }
  return exports;
}

std::vector<Import> ReadImports(const std::wstring& file) {
  PeFile pe(file);
  std::vector<Import> imports;
  IMAGE_DATA_DIRECTORY dir = pe.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
  if (dir.VirtualAddress == 0) return imports;
  for (uint32_t at = dir.VirtualAddress;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    auto desc = pe.AtRva<IMAGE_IMPORT_DESCRIPTOR>(at);
    if (desc.Name == 0) break;
    std::string dll = pe.StringAtRva(desc.Name);
    // Both tables hold the same entries in an unbound file, so FirstThunk can stand in when
    // OriginalFirstThunk is zero.
    uint32_t thunks = desc.OriginalFirstThunk ? desc.OriginalFirstThunk : desc.FirstThunk;
    for (uint32_t t = thunks;; t += 4) {
      uint32_t entry = pe.AtRva<uint32_t>(t);
      if (entry == 0) break;
      // A set high bit marks an import by ordinal: 0x80000007 gives ordinal 7. Otherwise the entry
      // is the RVA of a 2-byte hint followed by the name, hence the + 2.
      if (entry & IMAGE_ORDINAL_FLAG32)
        imports.push_back(Import{dll, std::string(), entry & 0xFFFF});
      else
        imports.push_back(Import{dll, pe.StringAtRva(entry + 2), 0});
    }
  }
  return imports;
}

std::vector<Import> ImportsFrom(const std::wstring& file, const std::string& dll) {
  std::vector<Import> selected;
  for (const auto& import : ReadImports(file))
    if (_stricmp(import.dll.c_str(), dll.c_str()) == 0) selected.push_back(import);
  return selected;
}

std::vector<std::string> ImportedNames(const std::wstring& file, const std::string& dll) {
  std::vector<std::string> names;
  for (const auto& import : ImportsFrom(file, dll)) names.push_back(import.name);
  std::sort(names.begin(), names.end());
  return names;
}

ImageLayout ReadImageLayout(const std::wstring& file) {
  PeFile pe(file);
  ImageLayout image;
  const IMAGE_NT_HEADERS32& nt = pe.Headers();
  image.fileCharacteristics = nt.FileHeader.Characteristics;
  image.dllCharacteristics = nt.OptionalHeader.DllCharacteristics;
  image.imageBase = nt.OptionalHeader.ImageBase;
  image.entryPoint = nt.OptionalHeader.AddressOfEntryPoint;
  for (const IMAGE_SECTION_HEADER& s : pe.Sections()) {
    ImageSection section;
    // An eight-character name fills the field without a terminator, so the length is bounded.
    section.name.assign((const char*)s.Name, strnlen((const char*)s.Name, IMAGE_SIZEOF_SHORT_NAME));
    section.rva = s.VirtualAddress;
    section.virtualSize = s.Misc.VirtualSize;
    section.characteristics = s.Characteristics;
    // Sections without raw data, such as uninitialised data, keep their virtualSize but have empty
    // bytes.
    if (s.PointerToRawData != 0) section.bytes = pe.Bytes(s.PointerToRawData, s.SizeOfRawData);
    image.sections.push_back(section);
  }

  const uint32_t kExtendedDllCharacteristics = 20;  // IMAGE_DEBUG_TYPE_EX_DLLCHARACTERISTICS
  IMAGE_DATA_DIRECTORY debug = pe.Directory(IMAGE_DIRECTORY_ENTRY_DEBUG);
  for (uint32_t at = debug.VirtualAddress; debug.VirtualAddress != 0 &&
                                           at + sizeof(IMAGE_DEBUG_DIRECTORY) <= debug.VirtualAddress + debug.Size;
       at += sizeof(IMAGE_DEBUG_DIRECTORY)) {
    auto entry = pe.AtRva<IMAGE_DEBUG_DIRECTORY>(at);
    // PointerToRawData is already a file offset, hence At and not AtRva.
    if (entry.Type == kExtendedDllCharacteristics && entry.SizeOfData >= 4)
      image.extendedDllCharacteristics = pe.At<uint32_t>(entry.PointerToRawData);
  }

  IMAGE_DATA_DIRECTORY relocs = pe.Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC);
  for (uint32_t at = relocs.VirtualAddress; at < relocs.VirtualAddress + relocs.Size;) {
    auto block = pe.AtRva<IMAGE_BASE_RELOCATION>(at);
    // A block size of zero would keep the loop from advancing, so anything smaller than the
    // block's own header is refused.
    if (block.SizeOfBlock < sizeof block) throw std::runtime_error("malformed relocation block");
    for (uint32_t e = sizeof block; e + 2 <= block.SizeOfBlock; e += 2) {
      uint16_t entry = pe.AtRva<uint16_t>(at + e);
      // The high four bits are the type and the low twelve the offset in the block's page: 0x3010
      // in a block for 0x1000 gives 0x1010. Padding entries have another type and are skipped.
      if ((entry >> 12) == IMAGE_REL_BASED_HIGHLOW)
        image.relocatedWords.push_back(block.VirtualAddress + (entry & 0xFFF));
    }
    at += block.SizeOfBlock;
  }

  // Symbols of 18 bytes, then the string table (its size first) for names longer than eight.
  size_t table = nt.FileHeader.PointerToSymbolTable;
  size_t count = nt.FileHeader.NumberOfSymbols;
  if (table != 0 && count != 0) {
    size_t strings = table + count * IMAGE_SIZEOF_SYMBOL;
    for (size_t i = 0; i < count; ++i) {
      std::string raw = pe.Bytes(table + i * IMAGE_SIZEOF_SYMBOL, IMAGE_SIZEOF_SYMBOL);
      IMAGE_SYMBOL sym;
      std::memcpy(&sym, raw.data(), sizeof sym);
      std::string name;
      if (sym.N.Name.Short != 0) {
        name.assign((const char*)sym.N.ShortName, strnlen((const char*)sym.N.ShortName, 8));
      } else {
        // Long name offsets count from the start of the string table, its size field included.
        for (size_t at = strings + sym.N.Name.Long; at < pe.Size(); ++at) {
          char ch = pe.Bytes(at, 1)[0];
          if (ch == '\0') break;
          name += ch;
        }
      }
      // Section numbers start at 1; zero and negative ones mark undefined, absolute and debug
      // symbols, which have no RVA.
      if (sym.SectionNumber > 0 && (size_t)sym.SectionNumber <= image.sections.size())
        image.symbols.emplace_back(name, image.sections[sym.SectionNumber - 1].rva + sym.Value);
      // Auxiliary records occupy symbol slots but are not symbols, so they are stepped over.
      i += sym.NumberOfAuxSymbols;
    }
  }
  return image;
}

const ImageSection* ImageLayout::SectionAt(uint32_t rva) const {
  // The larger of the two sizes counts, so an address in a zero-filled tail still finds its
  // section.
  for (const ImageSection& s : sections)
    if (rva >= s.rva && rva - s.rva < std::max<uint32_t>(s.virtualSize, (uint32_t)s.bytes.size()))
      return &s;
  return nullptr;
}

bool ImageLayout::WordAt(uint32_t rva, uint32_t* value) const {
  const ImageSection* s = SectionAt(rva);
  // All four bytes must be stored data: for a section at 0x2000 with 0x200 bytes, 0x21FC is the
  // last address that succeeds, and a zero-filled tail gives false.
  if (s == nullptr || rva - s->rva + 4 > s->bytes.size()) return false;
  std::memcpy(value, s->bytes.data() + (rva - s->rva), 4);
  return true;
}

bool ImageLayout::Symbol(const std::string& name, uint32_t* rva) const {
  for (const auto& symbol : symbols)
    if (symbol.first == name) {
      *rva = symbol.second;
      return true;
    }
  return false;
}

}  // namespace testkit
