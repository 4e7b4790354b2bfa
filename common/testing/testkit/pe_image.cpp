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
    size_t first = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                   nt_.FileHeader.SizeOfOptionalHeader;
    for (unsigned i = 0; i < nt_.FileHeader.NumberOfSections; ++i)
      sections_.push_back(At<IMAGE_SECTION_HEADER>(first + i * sizeof(IMAGE_SECTION_HEADER)));
  }

  IMAGE_DATA_DIRECTORY Directory(int index) const {
    return nt_.OptionalHeader.DataDirectory[index];
  }

  template <typename T>
  T At(size_t offset) const {
    if (offset + sizeof(T) > bytes_.size()) throw std::runtime_error("read past the file's end");
    T value;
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

  std::vector<std::string> names(table.NumberOfFunctions);
  for (DWORD i = 0; i < table.NumberOfNames; ++i) {
    uint32_t nameRva = pe.AtRva<uint32_t>(table.AddressOfNames + 4 * i);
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
    uint32_t thunks = desc.OriginalFirstThunk ? desc.OriginalFirstThunk : desc.FirstThunk;
    for (uint32_t t = thunks;; t += 4) {
      uint32_t entry = pe.AtRva<uint32_t>(t);
      if (entry == 0) break;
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

}  // namespace testkit
