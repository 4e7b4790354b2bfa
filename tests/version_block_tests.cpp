// The version blocks of every built file, and the programs' manifests and icons: what a user
// sees in a file's properties and what Windows reads from a program before it starts.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "shipped_files.h"
#include "testkit/testkit.h"

namespace {

// Every shipped file whose build states its version block (version_block()), with the version
// and the description stated there, from the record of shipped files. The linked file is the
// one checked: the shipped one is the same stripped.
TEST(VersionBlock, NamesTheProductTheFileAndItsVersion) {
  std::vector<shipped::Row> rows = shipped::Read();
  ASSERT_FALSE(rows.empty()) << "no record of shipped files";
  for (const shipped::Row &row : rows) {
    SCOPED_TRACE(testkit::Narrow(row.file));
    if (row.version.empty()) {
      // Every deliverable states its block; only a file outside the default install (the
      // stand-in for Wine) may carry its own.
      EXPECT_NE("runtime", row.component) << "no version_block() for a deliverable";
      continue;
    }
    std::wstring file = shipped::BuildPath(row.linked);
    testkit::VersionInfo fixed = testkit::ReadVersion(file);
    ASSERT_TRUE(fixed.found);
    auto value = [&](const wchar_t *key) { return testkit::ReadVersionString(file, key); };
    EXPECT_EQ(L"DemoSystem project", value(L"CompanyName"));
    EXPECT_EQ(L"DemoSystem", value(L"ProductName"));
    EXPECT_EQ(L"Copyright (C) 2026 the DemoSystem project", value(L"LegalCopyright"));
    // The fixed block's numbers and the texts all state the one version of the file.
    EXPECT_EQ(row.version, fixed.fileVersion);
    EXPECT_EQ(row.version, fixed.productVersion);
    EXPECT_EQ(row.version, value(L"FileVersion"));
    EXPECT_EQ(row.version, value(L"ProductVersion"));
    EXPECT_EQ(row.description, value(L"FileDescription"));
    EXPECT_EQ(row.file, value(L"OriginalFilename"));
    EXPECT_EQ(row.file.substr(0, row.file.rfind(L'.')), value(L"InternalName"));
  }
}

struct Program {
  const wchar_t *lpwszFile;
  // The numeric resource id under which the program stores its RT_GROUP_ICON.
  WORD wIconGroup;
};
const Program kPrograms[] = {{L"Convbench.exe", 101}, {L"Provenum.exe", 102}};

TEST(ProgramManifest, RunsAsInvokerOnWindows7To11) {
  static const char *const kSupportedOs[] = {
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
  };
  for (const Program &p : kPrograms) {
    std::wstring file = testkit::BinFile(p.lpwszFile);
    SCOPED_TRACE(testkit::Narrow(p.lpwszFile));
    // Windows takes a program's own manifest from the RT_MANIFEST resource with id 1, so one
    // stored under another id would have no effect at start.
    testkit::Resource manifest = testkit::ReadResource(file, (LPCWSTR)RT_MANIFEST, 1);
    ASSERT_TRUE(manifest.found);
    const std::string &xml = manifest.bytes;
    // With asInvoker the program starts with its parent's rights and asks for no elevation.
    EXPECT_NE(std::string::npos, xml.find("level=\"asInvoker\"")) << xml;
    // The search is for exact text, so even a space before "/>" in the manifest makes it fail.
    for (const char *lpszId : kSupportedOs)
      EXPECT_NE(std::string::npos, xml.find(std::string("<supportedOS Id=\"") + lpszId + "\"/>")) << lpszId;
    std::string version = "version=\"" + testkit::Narrow(testkit::ReadVersion(file).fileVersion) + "\"";
    EXPECT_NE(std::string::npos, xml.find(version)) << "the assembly's version is the file's: " << version;
  }
}

#pragma pack(push, 2)
// The packing of 2 makes this 14 bytes, as stored in the resource: 4 single bytes, two WORDs, a
// DWORD and a WORD. Default alignment would pad it to 16 and break both the size check and the
// offsets below.
struct GroupIconEntry {  // an entry of an RT_GROUP_ICON resource
  BYTE bWidth, bHeight, bColorCount, bReserved;
  WORD wPlanes, wBitCount;
  DWORD dwBytesInRes;
  // The id of the RT_ICON resource that holds this image's data.
  WORD nId;
};
#pragma pack(pop)

TEST(ProgramIcon, Carries16And32And48PixelImages) {
  for (const Program &p : kPrograms) {
    std::wstring file = testkit::BinFile(p.lpwszFile);
    SCOPED_TRACE(testkit::Narrow(p.lpwszFile));
    testkit::Resource group = testkit::ReadResource(file, (LPCWSTR)RT_GROUP_ICON, p.wIconGroup);
    ASSERT_TRUE(group.found);
    ASSERT_GE(group.bytes.size(), 6u);
    // The resource opens with three WORDs: a reserved one, the type (1 for icons) and the number
    // of entries.
    WORD header[3];
    std::memcpy(header, group.bytes.data(), sizeof header);
    EXPECT_EQ(1, header[1]) << "an icon group";
    // Three images need exactly 6 + 3 * 14 = 48 bytes. The test stops on a mismatch, so the loop
    // below reads no entry past the end.
    ASSERT_EQ(6u + header[2] * sizeof(GroupIconEntry), group.bytes.size());
    std::set<int> sizes;
    for (WORD i = 0; i < header[2]; ++i) {
      GroupIconEntry entry;
      // Copied out because the entries start at offset 6, where a DWORD field need not be aligned.
      std::memcpy(&entry, group.bytes.data() + 6 + i * sizeof entry, sizeof entry);
      // A single byte cannot hold 256, so the icon format stores that width as 0.
      int size = entry.bWidth == 0 ? 256 : entry.bWidth;
      SCOPED_TRACE(size);
      sizes.insert(size);
      EXPECT_EQ(entry.bWidth, entry.bHeight);
      EXPECT_EQ(32, entry.wBitCount);
      // The image itself: a bitmap of that size (twice as high, for the mask), 32 bits a pixel.
      testkit::Resource image = testkit::ReadResource(file, (LPCWSTR)RT_ICON, entry.nId);
      ASSERT_TRUE(image.found);
      // The directory's byte count must agree with the resource it points to.
      ASSERT_EQ(entry.dwBytesInRes, image.bytes.size());
      BITMAPINFOHEADER bitmap;
      ASSERT_GE(image.bytes.size(), sizeof bitmap);
      std::memcpy(&bitmap, image.bytes.data(), sizeof bitmap);
      EXPECT_EQ(size, bitmap.biWidth);
      // The height covers the colour rows and the mask rows together, so a 32-pixel icon states
      // 64.
      EXPECT_EQ(2 * size, bitmap.biHeight);
      EXPECT_EQ(32, bitmap.biBitCount);
    }
    // The set ignores order and repeats, but a missing size or an additional one fails.
    EXPECT_EQ((std::set<int>{16, 32, 48}), sizes);
  }
}

}  // namespace
