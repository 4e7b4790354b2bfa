// The date-template resource library: data only, every template stored with its NUL counted.
#include "formatstrings.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const wchar_t kFileName[] = L"ReformatSysDate_P6C_FormatStrings.dll";
const WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);  // 1033

struct Template {
  UINT uId;
  const wchar_t* lpszExpected;  // null: only its tokens are checked
};

// Every id of the header. The two the programs ask for are pinned to their texts: test code
// elsewhere parses what they render.
const Template kTemplates[] = {
    {FMTSTR_ISO8601_DATETIME, nullptr}, {FMTSTR_ISO8601_DATETIME_MS, nullptr},
    {FMTSTR_ISO8601_DATE, nullptr},     {FMTSTR_TIME, nullptr},
    {FMTSTR_TIME_MS, nullptr},          {FMTSTR_DATE_LONG, nullptr},
    {FMTSTR_DATE_SHORT, nullptr},       {FMTSTR_DATE_MEDIUM, nullptr},
    {FMTSTR_COMPACT_STAMP, nullptr},
    {FMTSTR_BANNER_TIME, L"^WWWW, ^MMMM ^D, ^YYYY ^hh:^mm:^ss"},
    {FMTSTR_TIMED_TEST, L"^YYYY-^MM-^DD ^hh:^mm:^ss.^ttt"},
};

// Each caret must begin one of the template language's tokens.
bool OnlyKnownTokens(const std::wstring& text, std::wstring* lpBad) {
  static const wchar_t* const kTokens[] = {L"^MMMM", L"^MMM", L"^MM", L"^DD", L"^D",
      L"^YYYY", L"^YY", L"^hh", L"^h", L"^mm", L"^ss", L"^WWWW", L"^WWW", L"^WW", L"^ttt"};
  for (size_t i = text.find(L'^'); i != std::wstring::npos; i = text.find(L'^', i + 1)) {
    bool bKnown = false;
    for (const wchar_t* lpszToken : kTokens) bKnown = bKnown || text.compare(i, wcslen(lpszToken), lpszToken) == 0;
    if (!bKnown) {
      *lpBad = text.substr(i, 5);
      return false;
    }
  }
  return true;
}

// The counted string of entry uId, read straight from its RT_STRING block in language 1033.
bool ReadCountedString(HMODULE hModule, UINT uId, std::wstring* lpText) {
  HRSRC hInfo = FindResourceExW(hModule, (LPCWSTR)RT_STRING, MAKEINTRESOURCEW(uId / 16 + 1), kEnglishUs);
  if (!hInfo) return false;
  const WORD* p = (const WORD*)LockResource(LoadResource(hModule, hInfo));
  if (!p) return false;
  for (UINT i = 0; i < uId % 16; ++i) p += 1 + *p;
  lpText->assign((const wchar_t*)p + 1, *p);
  return true;
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD wLanguage, LONG_PTR lParam) {
  ((std::vector<WORD>*)lParam)->push_back(wLanguage);
  return TRUE;
}

TEST(FormatStringsFile, HasNoEntryPointNoImportsAndNoExports) {
  std::ifstream file(testkit::BinFile(kFileName).c_str(), std::ios::binary);
  ASSERT_TRUE(file) << "cannot open the library";
  std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(image.size(), sizeof(IMAGE_DOS_HEADER));
  const IMAGE_DOS_HEADER* pDos = (const IMAGE_DOS_HEADER*)image.data();
  ASSERT_LT((size_t)pDos->e_lfanew + sizeof(IMAGE_NT_HEADERS32), image.size());
  const IMAGE_NT_HEADERS32* pNt = (const IMAGE_NT_HEADERS32*)(image.data() + pDos->e_lfanew);
  EXPECT_EQ(0u, pNt->OptionalHeader.AddressOfEntryPoint);
  EXPECT_NE(0, pNt->FileHeader.Characteristics & IMAGE_FILE_DLL);

  EXPECT_TRUE(testkit::ReadImports(testkit::BinFile(kFileName)).empty());
  EXPECT_TRUE(testkit::ReadExports(testkit::BinFile(kFileName)).empty());
}

class FormatStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    m_hModule = LoadLibraryExW(testkit::BinFile(kFileName).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, m_hModule) << "LoadLibraryEx error " << GetLastError();
  }
  void TearDown() override {
    if (m_hModule) FreeLibrary(m_hModule);
  }
  HMODULE m_hModule = nullptr;
};

TEST_F(FormatStrings, EveryTemplateIsStoredWithItsNulInLanguage1033) {
  for (const Template& t : kTemplates) {
    SCOPED_TRACE("id " + std::to_string(t.uId));
    std::wstring stored;
    ASSERT_TRUE(ReadCountedString(m_hModule, t.uId, &stored));
    ASSERT_GE(stored.size(), 2u);
    EXPECT_EQ(L'\0', stored.back()) << "NUL not counted";
    std::wstring text = stored.substr(0, stored.size() - 1);
    EXPECT_EQ(std::wstring::npos, text.find(L'\0'));
    std::wstring bad;
    EXPECT_TRUE(OnlyKnownTokens(text, &bad)) << "unknown token " << testkit::Narrow(bad);
    if (t.lpszExpected) {
      EXPECT_EQ(t.lpszExpected, text);
    }

    std::vector<WORD> languages;
    EnumResourceLanguagesW(m_hModule, (LPCWSTR)RT_STRING, MAKEINTRESOURCEW(t.uId / 16 + 1),
                           CollectLanguage, (LONG_PTR)&languages);
    EXPECT_EQ(std::vector<WORD>{kEnglishUs}, languages);
  }
}

TEST_F(FormatStrings, LoadStringPointerIsUsableInPlace) {
  for (UINT uId : {FMTSTR_BANNER_TIME, FMTSTR_TIMED_TEST}) {
    SCOPED_TRACE("id " + std::to_string(uId));
    const wchar_t* lpszTemplate = nullptr;
    int cch = LoadStringW(m_hModule, uId, (LPWSTR)&lpszTemplate, 0);
    ASSERT_NE(nullptr, lpszTemplate);
    EXPECT_EQ((int)wcslen(lpszTemplate) + 1, cch);
  }
  const wchar_t* lpszMissing = nullptr;
  SetLastError(0xdeadbeef);
  EXPECT_EQ(0, LoadStringW(m_hModule, 44, (LPWSTR)&lpszMissing, 0));
}

}  // namespace
