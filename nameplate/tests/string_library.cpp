#include "string_library.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace stringlib {

namespace {

constexpr DWORD kFileAlignment = 0x200;
constexpr DWORD kSectionRva = 0x1000;
constexpr DWORD kHeadersBytes = kFileAlignment;

template <typename T>
void Put(std::string& bytes, size_t at, const T& value) {
  if (bytes.size() < at + sizeof value) bytes.resize(at + sizeof value);
  memcpy(&bytes[at], &value, sizeof value);
}

size_t Directory(std::string& bytes, WORD cNamed, WORD cIds) {
  size_t at = bytes.size();
  IMAGE_RESOURCE_DIRECTORY dir = {};
  dir.NumberOfNamedEntries = cNamed;
  dir.NumberOfIdEntries = cIds;
  Put(bytes, at, dir);
  bytes.resize(at + sizeof dir + (cNamed + cIds) * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY));
  return at;
}

void Entry(std::string& bytes, size_t dir, int index, DWORD name, DWORD offset) {
  IMAGE_RESOURCE_DIRECTORY_ENTRY entry = {};
  entry.Name = name;
  entry.OffsetToData = offset;
  Put(bytes, dir + sizeof(IMAGE_RESOURCE_DIRECTORY) + index * sizeof entry, entry);
}

// The resource section: type, names and languages, the data entries, then the blocks' units.
std::string ResourceSection(const Library& library) {
  std::map<WORD, std::vector<size_t>> byName;  // block name to indices of library.blocks
  for (size_t i = 0; i < library.blocks.size(); ++i) byName[library.blocks[i].block].push_back(i);
  std::string bytes;
  size_t root = Directory(bytes, 0, 1);
  size_t names = Directory(bytes, library.fUnreadableName ? 1 : 0, (WORD)byName.size());
  Entry(bytes, root, 0, (DWORD)(ULONG_PTR)RT_STRING, IMAGE_RESOURCE_DATA_IS_DIRECTORY | (DWORD)names);
  std::vector<size_t> dataEntries(library.blocks.size());
  int iName = library.fUnreadableName ? 1 : 0;
  size_t firstLanguages = 0;
  for (auto& name : byName) {
    std::vector<size_t>& indices = name.second;
    std::sort(indices.begin(), indices.end(),
              [&](size_t a, size_t b) { return library.blocks[a].language < library.blocks[b].language; });
    size_t languages = Directory(bytes, 0, (WORD)indices.size());
    if (firstLanguages == 0) firstLanguages = languages;
    Entry(bytes, names, iName++, name.first, IMAGE_RESOURCE_DATA_IS_DIRECTORY | (DWORD)languages);
    for (size_t k = 0; k < indices.size(); ++k) {
      dataEntries[indices[k]] = bytes.size();
      bytes.resize(bytes.size() + sizeof(IMAGE_RESOURCE_DATA_ENTRY));
      Entry(bytes, languages, (int)k, library.blocks[indices[k]].language, (DWORD)dataEntries[indices[k]]);
    }
  }
  if (library.fUnreadableName)
    Entry(bytes, names, 0, IMAGE_RESOURCE_NAME_IS_STRING | 0x7FFFFFF0u,
          IMAGE_RESOURCE_DATA_IS_DIRECTORY | (DWORD)firstLanguages);
  for (size_t i = 0; i < library.blocks.size(); ++i) {
    const Block& block = library.blocks[i];
    bytes.resize((bytes.size() + 3) & ~(size_t)3);
    IMAGE_RESOURCE_DATA_ENTRY data = {};
    data.OffsetToData = kSectionRva + (DWORD)bytes.size();
    data.Size = block.cbStated != 0 ? block.cbStated : (DWORD)(block.units.size() * sizeof(WORD));
    Put(bytes, dataEntries[i], data);
    bytes.append((const char*)block.units.data(), block.units.size() * sizeof(WORD));
  }
  return bytes;
}

std::string Headers(DWORD cbSection) {
  std::string bytes(kHeadersBytes, '\0');
  IMAGE_DOS_HEADER dos = {};
  dos.e_magic = IMAGE_DOS_SIGNATURE;
  dos.e_lfanew = sizeof dos;
  Put(bytes, 0, dos);
  IMAGE_NT_HEADERS32 nt = {};
  nt.Signature = IMAGE_NT_SIGNATURE;
  nt.FileHeader.Machine = IMAGE_FILE_MACHINE_I386;
  nt.FileHeader.NumberOfSections = 1;
  nt.FileHeader.SizeOfOptionalHeader = sizeof nt.OptionalHeader;
  nt.FileHeader.Characteristics = IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_32BIT_MACHINE | IMAGE_FILE_DLL;
  IMAGE_OPTIONAL_HEADER32& opt = nt.OptionalHeader;
  opt.Magic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
  opt.ImageBase = 0x10000000;
  opt.SectionAlignment = kSectionRva;
  opt.FileAlignment = kFileAlignment;
  opt.MajorOperatingSystemVersion = 4;
  opt.MajorSubsystemVersion = 4;
  opt.SizeOfImage = kSectionRva + ((cbSection + kSectionRva - 1) & ~(kSectionRva - 1));
  opt.SizeOfHeaders = kHeadersBytes;
  opt.Subsystem = IMAGE_SUBSYSTEM_WINDOWS_GUI;
  opt.NumberOfRvaAndSizes = IMAGE_NUMBEROF_DIRECTORY_ENTRIES;
  opt.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress = kSectionRva;
  opt.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE].Size = cbSection;
  Put(bytes, dos.e_lfanew, nt);
  IMAGE_SECTION_HEADER section = {};
  memcpy(section.Name, ".rsrc", 5);
  section.Misc.VirtualSize = cbSection;
  section.VirtualAddress = kSectionRva;
  section.SizeOfRawData = cbSection;
  section.PointerToRawData = kHeadersBytes;
  section.Characteristics = IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ;
  Put(bytes, dos.e_lfanew + sizeof nt, section);
  return bytes;
}

}  // namespace

std::vector<WORD> BlockUnits(UINT iFirstId, const std::vector<std::pair<UINT, std::wstring>>& texts) {
  std::vector<WORD> units;
  for (UINT id = iFirstId; id < iFirstId + 16; ++id) {
    auto text = std::find_if(texts.begin(), texts.end(), [id](const auto& t) { return t.first == id; });
    if (text == texts.end()) {
      units.push_back(0);
      continue;
    }
    units.push_back((WORD)(text->second.size() + 1));
    units.insert(units.end(), text->second.begin(), text->second.end());
    units.push_back(0);
  }
  return units;
}

bool Write(const std::wstring& path, const Library& library) {
  std::string section = ResourceSection(library);
  std::string file = Headers((DWORD)section.size()) + section;
  HANDLE hFile = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return false;
  DWORD cbWritten = 0;
  BOOL fWritten = WriteFile(hFile, file.data(), (DWORD)file.size(), &cbWritten, nullptr) && cbWritten == file.size();
  DWORD dwError = GetLastError();
  CloseHandle(hFile);
  SetLastError(dwError);
  return fWritten != FALSE;
}

}  // namespace stringlib
