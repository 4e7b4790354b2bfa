// Rendering one date through the template engine, beside its floors and beside the platform's
// own date and time formatting; the engine's cost against the template's length; and the scans
// of Twinery1 beside the platform's and the C run time's searches and a plain SIMD loop.
//
// Every compared body is timed in the same passes (benchkit::Passes), and each figure is the
// median over the passes of a ratio or a difference taken within one pass, with the spread of
// the passes beside it. The cost against the repetitions is the curve chronale_repetitions.
#include <windows.h>

#include <shlwapi.h>

#include <emmintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "benchkit/benchkit.h"
#include "chronale.h"
#include "tests/sample_date.h"
#include "twinery1.h"

namespace {

const wchar_t kTemplate[] = L"^WWWW, ^MMMM ^D, ^YYYY ^hh:^mm:^ss.^ttt";

using benchkit::Against;
using benchkit::Judge;
using benchkit::Passes;
using benchkit::PrintNanos;
using benchkit::Spread;

// Iterations of body that take about nsTarget.
unsigned IterationsFor(const std::function<void()>& body, double nsTarget) {
  double ns = 1e300;
  for (int r = 0; r < 2; ++r)
    ns = std::min(ns, benchkit::NanosPerIteration(8, [&] {
      for (int i = 0; i < 8; ++i) body();
    }));
  double iterations = nsTarget / std::max(ns, 1.0);
  return (unsigned)std::max(1.0, std::min(iterations, 1e7));
}

// A harness-timed body that is a std::function already.
size_t AddBody(Passes& passes, unsigned iterations, std::function<void()> body) {
  return passes.Add(iterations, [body](unsigned) { body(); });
}

void PrintPoint(const char* lpszSeries, unsigned x, double ns) {
  benchkit::Point("chronale_repetitions", lpszSeries, x, ns);
}

// ---------------------------------------------------------------------------------------------
// What the engine does for a template, worked out once outside the timing.

// One filled row: the bytes of the value's text and of the text after its replacement, and that
// text itself (what a copy floor copies).
struct RowStep {
  SIZE_T cbValue;
  SIZE_T cbText;
  std::wstring text;
};

// The searches and replacements the engine asks of Twinery1: every row's token against the text
// current at that row, and each found row's replacement.
struct SearchWork {
  std::vector<std::wstring> texts;   // the text each row is searched in
  std::vector<std::wstring> tokens;  // the row's token
  std::vector<std::wstring> values;  // the value when the row is found, else empty
};

std::vector<RowStep> StepsFor(const std::wstring& templ, SearchWork* pWork) {
  struct Row {
    const wchar_t* lpszToken;
    const wchar_t* lpszValue;
  } rows[] = {
      {L"^MMMM", L"October"}, {L"^MMM", L"Oct"}, {L"^MM", L"10"}, {L"^DD", L"14"},
      {L"^D", L"14"},         {L"^YYYY", L"2015"}, {L"^YY", L"15"}, {L"^hh", L"09"},
      {L"^h", L"9"},          {L"^mm", L"05"},   {L"^ss", L"03"}, {L"^WWWW", L"Wednesday"},
      {L"^WWW", L"Wed"},      {L"^WW", L"Wed"},  {L"^ttt", L"007"},
  };
  std::vector<RowStep> steps;
  std::wstring text = templ;
  for (const Row& row : rows) {
    std::wstring token = row.lpszToken, value = row.lpszValue;
    bool fFound = text.find(token) != std::wstring::npos;
    pWork->texts.push_back(text);
    pWork->tokens.push_back(token);
    pWork->values.push_back(fFound ? value : L"");
    if (!fFound) continue;
    std::wstring next;
    size_t iRead = 0;
    for (size_t iMatch; (iMatch = text.find(token, iRead)) != std::wstring::npos; iRead = iMatch + token.size())
      next += text.substr(iRead, iMatch - iRead) + value;
    next += text.substr(iRead);
    text = next;
    steps.push_back({(value.size() + 1) * sizeof(wchar_t), (text.size() + 1) * sizeof(wchar_t), text});
  }
  return steps;
}

// The heap calls and look-ups the engine makes for those steps: four zeroed name blocks filled
// by the calendar, for each row a zeroed 1024-byte value block shrunk to the value, the replaced
// text, the value's and the previous text's release; the names' release, the final shrink and
// the caller's release. With fCopy, each replaced text is also written once, as a plain copy.
void Floor(HANDLE hHeap, const std::vector<RowStep>& steps, bool fCopy) {
  static const CALTYPE kNameTypes[4] = {CAL_SABBREVMONTHNAME1 + 9, CAL_SMONTHNAME1 + 9,
                                        CAL_SABBREVDAYNAME1 + 2, CAL_SDAYNAME1 + 2};
  void* lpNames[4];
  for (int i = 0; i < 4; ++i) lpNames[i] = HeapAlloc(hHeap, HEAP_ZERO_MEMORY, 128);
  for (int i = 0; i < 4; ++i)
    GetCalendarInfoW(LOCALE_USER_DEFAULT, CAL_GREGORIAN, kNameTypes[i], (LPWSTR)lpNames[i], 64, nullptr);
  void* lpText = nullptr;
  for (const RowStep& step : steps) {
    void* lpValue = HeapAlloc(hHeap, HEAP_ZERO_MEMORY, 1024);
    lpValue = HeapReAlloc(hHeap, 0, lpValue, step.cbValue);
    void* lpNext = HeapAlloc(hHeap, 0, step.cbText);
    if (fCopy) memcpy(lpNext, step.text.c_str(), step.cbText);
    HeapFree(hHeap, 0, lpValue);
    if (lpText != nullptr) HeapFree(hHeap, 0, lpText);
    lpText = lpNext;
  }
  for (int i = 0; i < 4; ++i) HeapFree(hHeap, 0, lpNames[i]);
  lpText = HeapReAlloc(hHeap, 0, lpText, steps.back().cbText);
  benchkit::KeepAlive(lpText);
  HeapFree(hHeap, 0, lpText);
}

// Twinery1's searches and replacements for the template, each replacement released at once.
void TwineryWork(HANDLE hHeap, const SearchWork& work) {
  for (size_t i = 0; i < work.texts.size(); ++i) {
    benchkit::KeepAlive(FindTextW(work.texts[i].c_str(), work.tokens[i].c_str()));
    if (work.values[i].empty()) continue;
    wchar_t* lpszNext = ReplaceTextW(work.texts[i].c_str(), work.tokens[i].c_str(), work.values[i].c_str());
    HeapFree(hHeap, 0, lpszNext);
  }
}

// Twinery1's searches of the rows that are not found: each reads the whole text.
void TwineryMisses(const SearchWork& work) {
  for (size_t i = 0; i < work.texts.size(); ++i) {
    if (work.values[i].empty()) benchkit::KeepAlive(FindTextW(work.texts[i].c_str(), work.tokens[i].c_str()));
  }
}

// Twinery1's replacements of the rows that are found, each released at once.
void TwineryReplacements(HANDLE hHeap, const SearchWork& work) {
  for (size_t i = 0; i < work.texts.size(); ++i) {
    if (work.values[i].empty()) continue;
    HeapFree(hHeap, 0, ReplaceTextW(work.texts[i].c_str(), work.tokens[i].c_str(), work.values[i].c_str()));
  }
}

// What the copy floor grants each replacement: a block for its text, one copy, the release.
void CopiesOfTexts(HANDLE hHeap, const std::vector<RowStep>& steps) {
  for (const RowStep& step : steps) {
    void* lpText = HeapAlloc(hHeap, 0, step.cbText);
    memcpy(lpText, step.text.c_str(), step.cbText);
    benchkit::KeepAlive(lpText);
    HeapFree(hHeap, 0, lpText);
  }
}

// The heap calls inside those replacements alone.
void TwineryHeapCalls(HANDLE hHeap, const std::vector<RowStep>& steps) {
  for (const RowStep& step : steps) HeapFree(hHeap, 0, HeapAlloc(hHeap, 0, step.cbText));
}

// The platform's rendering of the sample template: long date, 24-hour time, milliseconds.
// Returns the characters written.
int PlatformRendering(const SYSTEMTIME& date, wchar_t* lpBuffer, int cchBuffer) {
  int cchDate = GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, L"dddd, MMMM d, yyyy", lpBuffer, cchBuffer);
  lpBuffer[cchDate - 1] = L' ';
  int cchTime = GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &date, L"HH:mm:ss", lpBuffer + cchDate, cchBuffer - cchDate);
  wchar_t* lpMillis = lpBuffer + cchDate + cchTime - 1;
  lpMillis[0] = L'.';
  lpMillis[1] = (wchar_t)(L'0' + date.wMilliseconds / 100);
  lpMillis[2] = (wchar_t)(L'0' + date.wMilliseconds / 10 % 10);
  lpMillis[3] = (wchar_t)(L'0' + date.wMilliseconds % 10);
  lpMillis[4] = 0;
  return (int)(lpMillis + 4 - lpBuffer);
}

// The same for a template of cRepeats repetitions: one rendering per repetition, joined by spaces.
void PlatformRenderings(const SYSTEMTIME& date, unsigned cRepeats, wchar_t* lpBuffer, int cchBuffer) {
  wchar_t* p = lpBuffer;
  for (unsigned i = 0; i < cRepeats; ++i) {
    if (i > 0) *p++ = L' ';
    p += PlatformRendering(date, p, cchBuffer - (int)(p - lpBuffer));
  }
}

std::wstring Repeated(unsigned cRepeats) {
  std::wstring templ = kTemplate;
  for (unsigned i = 1; i < cRepeats; ++i) templ += std::wstring(L" ") + kTemplate;
  return templ;
}

// ---------------------------------------------------------------------------------------------
// The plain loops a scan is compared with: aligned 16-byte loads of the same bytes, each
// compared with the terminator, until it turns up.

__attribute__((noinline)) size_t PlainLengthW(const wchar_t* lpsz) {
  const __m128i vZero = _mm_setzero_si128();
  for (const __m128i* p = (const __m128i*)lpsz;; ++p) {
    unsigned hits = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(p), vZero));
    if (hits != 0) return (size_t)((const wchar_t*)((const char*)p + __builtin_ctz(hits)) - lpsz);
  }
}

__attribute__((noinline)) size_t PlainLengthA(const char* lpsz) {
  const __m128i vZero = _mm_setzero_si128();
  for (const __m128i* p = (const __m128i*)lpsz;; ++p) {
    unsigned hits = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(p), vZero));
    if (hits != 0) return (size_t)((const char*)p + __builtin_ctz(hits) - lpsz);
  }
}

// A text of cb bytes, terminator included, at a 64-byte boundary: the sample template again and
// again (dense in carets), ending in lpszLate when it is given.
template <typename CharT>
CharT* NewScanText(size_t cb, const CharT* lpszLate) {
  size_t cch = cb / sizeof(CharT), cchLate = 0;
  while (lpszLate != nullptr && lpszLate[cchLate] != 0) ++cchLate;
  CharT* lpsz = (CharT*)_aligned_malloc(cb, 64);
  for (size_t i = 0; i + 1 < cch; ++i) lpsz[i] = (CharT)kTemplate[i % (sizeof kTemplate / sizeof(wchar_t) - 1)];
  for (size_t i = 0; i < cchLate; ++i) lpsz[cch - 1 - cchLate + i] = lpszLate[i];
  lpsz[cch - 1] = 0;
  return lpsz;
}

// ---------------------------------------------------------------------------------------------

// The engine for the sample template beside its heap-call floor, the platform, and Twinery1's
// share of the work, all in the same passes.
void SampleTemplate(const SYSTEMTIME& date, HANDLE hHeap) {
  SearchWork work;
  std::vector<RowStep> steps = StepsFor(kTemplate, &work);
  wchar_t szPlatform[128];
  std::function<void()> engine = [&] {
    wchar_t* lpszText = ReformatSysDateW_P6C(&date, kTemplate);
    benchkit::KeepAlive(lpszText);
    HeapFree(hHeap, 0, lpszText);
  };
  unsigned cIterations = IterationsFor(engine, 2e6);
  Passes passes;
  size_t iEngine = AddBody(passes, cIterations, engine);
  size_t iFloor = AddBody(passes, cIterations, [&] { Floor(hHeap, steps, false); });
  size_t iPlatform = AddBody(passes, cIterations * 4, [&] {
    PlatformRendering(date, szPlatform, 128);
    benchkit::KeepAlive(szPlatform[0]);
  });
  size_t iTwinery = AddBody(passes, cIterations, [&] { TwineryWork(hHeap, work); });
  size_t iTwineryHeap = AddBody(passes, cIterations, [&] { TwineryHeapCalls(hHeap, steps); });
  passes.Run(21, 5);

  printf("%u rows filled, %u heap calls in the floor\n", (unsigned)steps.size(),
         (unsigned)(4 + 5 * steps.size() - 1 + 4 + 1 + 1));
  PrintNanos("ReformatSysDateW_P6C (and the caller's HeapFree)", passes.Ns(iEngine));
  PrintNanos("floor: the engine's heap calls and calendar look-ups", passes.Ns(iFloor));
  PrintNanos("GetDateFormatW + GetTimeFormatW + milliseconds", passes.Ns(iPlatform));
  // Twinery1's own work, less the replacements' heap calls (which the floor holds), and what
  // is left for Chronale: differences taken within each pass.
  const auto& ns = [&](size_t i, size_t p) { return passes.Nanos(i)[p]; };
  auto twineryNet = [&](size_t p) { return ns(iTwinery, p) - ns(iTwineryHeap, p); };
  PrintNanos("Twinery1: 15 searches, 8 replacements, less their heap calls", passes.Over(twineryNet));
  PrintNanos("left for Chronale's own code (engine - floor - Twinery1)",
             passes.Over([&](size_t p) { return ns(iEngine, p) - ns(iFloor, p) - twineryNet(p); }));

  Spread engineVsFloor = passes.Ratio(iEngine, iFloor);
  Spread twineryShare = passes.Over([&](size_t p) { return twineryNet(p) / ns(iEngine, p); });
  Spread chronaleShare =
      passes.Over([&](size_t p) { return (ns(iEngine, p) - ns(iFloor, p) - twineryNet(p)) / ns(iEngine, p); });
  Spread engineVsPlatform = passes.Ratio(iEngine, iPlatform);
  Judge("engine / floor", "chronale_engine_vs_heap_floor", engineVsFloor, 1.15, Against::kFloor);
  Judge("Twinery1's own work / engine", "chronale_twinery_share_of_engine", twineryShare, 0, Against::kOther);
  Judge("Chronale's own code / engine", "chronale_own_code_share_of_engine", chronaleShare, 0, Against::kOther);
  Judge("engine / platform", "chronale_engine_vs_platform", engineVsPlatform, 0, Against::kAnchor);
}

// Where the engine's time beyond the copy floor goes for the longest template, in passes of
// their own (so that the repetitions' figures are taken as before): each replacement measures
// its source, scans and writes it whole and resizes its block, where the floor only copies; and
// each search that finds nothing reads the whole text.
void LongestTemplateShares(const SYSTEMTIME& date, HANDLE hHeap, const std::wstring& templ,
                           const std::vector<RowStep>& steps, const SearchWork& work, unsigned cIterations) {
  Passes passes;
  size_t iEngine = AddBody(passes, cIterations, [&] {
    wchar_t* lpszText = ReformatSysDateW_P6C(&date, templ.c_str());
    benchkit::KeepAlive(lpszText);
    HeapFree(hHeap, 0, lpszText);
  });
  size_t iFloor = AddBody(passes, cIterations, [&] { Floor(hHeap, steps, true); });
  size_t iReplacements = AddBody(passes, cIterations, [&] { TwineryReplacements(hHeap, work); });
  size_t iCopies = AddBody(passes, cIterations, [&] { CopiesOfTexts(hHeap, steps); });
  size_t iMisses = AddBody(passes, cIterations, [&] { TwineryMisses(work); });
  passes.Run(15, 5);

  printf("\nthe longest template's shares (median ns of passes of their own):\n");
  PrintNanos("engine", passes.Ns(iEngine));
  PrintNanos("floor with one copy of each text", passes.Ns(iFloor));
  PrintNanos("Twinery1's replacements, each released", passes.Ns(iReplacements));
  PrintNanos("a block, one copy and the release of each text", passes.Ns(iCopies));
  PrintNanos("Twinery1's searches that find nothing", passes.Ns(iMisses));
  Judge("64 repetitions: Twinery1's replacements / a block and one copy of each text",
        "chronale_64_replacements_vs_copies", passes.Ratio(iReplacements, iCopies), 0, Against::kOther);
  // The most that sparing the searches that find nothing could give.
  Spread lessMisses = passes.Over([&](size_t p) {
    return (passes.Nanos(iEngine)[p] - passes.Nanos(iMisses)[p]) / passes.Nanos(iFloor)[p];
  });
  Judge("64 repetitions: engine less those searches / floor with one copy of each text",
        "chronale_64_repetitions_less_misses_vs_copy_floor", lessMisses, 0, Against::kOther);
}

// The engine against the template's length, beside the floor that also copies each
// intermediate text once and beside the platform pair rendering the same text.
void Repetitions(const SYSTEMTIME& date, HANDLE hHeap) {
  const unsigned kRepeats[] = {1, 2, 4, 8, 16, 32, 64};
  const size_t cSizes = sizeof kRepeats / sizeof kRepeats[0];
  std::vector<std::wstring> templates;
  std::vector<std::vector<RowStep>> steps;
  SearchWork work64;  // the searches and replacements of the longest template
  for (unsigned cRepeats : kRepeats) {
    templates.push_back(Repeated(cRepeats));
    work64 = SearchWork();
    steps.push_back(StepsFor(templates.back(), &work64));
  }
  std::vector<wchar_t> platformBuffer(64 * 64 + 64);
  Passes passes;
  std::vector<size_t> iEngine, iFloor, iPlatform;
  unsigned cIterations64 = 0;  // the longest template's
  for (size_t s = 0; s < cSizes; ++s) {
    std::function<void()> engine = [&, s] {
      wchar_t* lpszText = ReformatSysDateW_P6C(&date, templates[s].c_str());
      benchkit::KeepAlive(lpszText);
      HeapFree(hHeap, 0, lpszText);
    };
    unsigned cIterations = IterationsFor(engine, 1e6);
    cIterations64 = cIterations;
    iEngine.push_back(AddBody(passes, cIterations, engine));
    iFloor.push_back(AddBody(passes, cIterations, [&, s] { Floor(hHeap, steps[s], true); }));
    iPlatform.push_back(AddBody(passes, cIterations, [&, s] {
      PlatformRenderings(date, kRepeats[s], platformBuffer.data(), (int)platformBuffer.size());
      benchkit::KeepAlive(platformBuffer[0]);
    }));
  }
  passes.Run(15, 5);

  printf("\nrepetitions of the template in one template (median ns of the passes):\n");
  printf("%-14s %12s %12s %12s %10s\n", "repetitions", "engine", "copy floor", "platform", "eng/floor");
  for (size_t s = 0; s < cSizes; ++s) {
    double nsEngine = passes.Ns(iEngine[s]).median;
    double nsFloor = passes.Ns(iFloor[s]).median;
    double nsPlatform = passes.Ns(iPlatform[s]).median;
    printf("%3u (%4u ch)  %12.1f %12.1f %12.1f %10.3f\n", kRepeats[s], (unsigned)templates[s].size(), nsEngine,
           nsFloor, nsPlatform, passes.Ratio(iEngine[s], iFloor[s]).median);
    PrintPoint("chronale", kRepeats[s], nsEngine);
    PrintPoint("platform pair", kRepeats[s], nsPlatform);
    PrintPoint("floor", kRepeats[s], nsFloor);
  }
  const size_t i1 = 0, i16 = 4, i64 = 6;
  auto perRepeat = [&](size_t iLow, size_t iHigh, size_t p) {
    return (passes.Nanos(iEngine[iHigh])[p] - passes.Nanos(iEngine[iLow])[p]) / (kRepeats[iHigh] - kRepeats[iLow]);
  };
  Spread slopeLow = passes.Over([&](size_t p) { return perRepeat(i1, i16, p); });
  Spread slopeHigh = passes.Over([&](size_t p) { return perRepeat(i16, i64, p); });
  Spread linearity = passes.Over([&](size_t p) { return perRepeat(i16, i64, p) / perRepeat(i1, i16, p); });
  Spread grows = passes.Ratio(iEngine[i64], iEngine[i1]);
  Spread at64 = passes.Ratio(iEngine[i64], iFloor[i64]);
  PrintNanos("added cost per repetition, 1 to 16", slopeLow);
  PrintNanos("added cost per repetition, 16 to 64", slopeHigh);
  Judge("ratio of the two (1.0 is linear)", "chronale_linearity_16_64_vs_1_16", linearity, 0, Against::kOther);
  Judge("cost of 64 / cost of 1", "chronale_cost_64_vs_1_repetition", grows, 0, Against::kOther);
  Judge("64 repetitions: engine / floor with one copy of each text", "chronale_64_repetitions_vs_copy_floor", at64,
        1.5, Against::kFloor);
  LongestTemplateShares(date, hHeap, templates.back(), steps.back(), work64, cIterations64);
}

// The needles of the scans: neither occurs in the sample template.
const char kShortNeedleA[] = "^Z";
const wchar_t kShortNeedleW[] = L"^Z";
const char kLongNeedleA[] = "^hh:^mm:^ss at the end, 32 chars";
const wchar_t kLongNeedleW[] = L"^hh:^mm:^ss at the end, 32 chars";

// One scan case of both widths: a text, its needle, and the text's bytes.
struct ScanCase {
  std::string name;
  size_t cb;
  char* lpszA;
  wchar_t* lpszW;
  const char* lpszNeedleA;
  const wchar_t* lpszNeedleW;
  bool fLate;
};

// Texts of 4 and 64 KiB, with a short and a long needle found at the very end or not at all.
std::vector<ScanCase> ScanCases() {
  std::vector<ScanCase> cases;
  for (size_t cb : {(size_t)4096, (size_t)65536})
    for (bool fLong : {false, true})
      for (bool fLate : {true, false}) {
        const char* lpszA = fLong ? kLongNeedleA : kShortNeedleA;
        const wchar_t* lpszW = fLong ? kLongNeedleW : kShortNeedleW;
        std::string name = std::string(cb == 4096 ? "4k" : "64k") + (fLate ? ", late match" : ", no match") +
                           (fLong ? ", long needle" : ", short needle");
        cases.push_back({name, cb, NewScanText<char>(cb, fLate ? lpszA : nullptr),
                         NewScanText<wchar_t>(cb, fLate ? lpszW : nullptr), lpszA, lpszW, fLate});
      }
  return cases;
}

// FindTextA/W beside what a caller would use instead, shlwapi's StrStrA/W and the C run time's
// strstr/wcsstr, on the same texts; and, with no match of the short needle, beside a plain
// 16-byte SIMD loop over the same bytes, which only looks for the terminator (no floor: the
// scans use wider loads where the processor has them).
void Scans() {
  std::vector<ScanCase> cases = ScanCases();
  Passes passes;
  struct Row {
    const ScanCase* pCase;
    char cWidth;
    size_t iFind, iStrStr, iCrt, iPlain;  // iPlain: SIZE_MAX when not measured
  };
  std::vector<Row> rows;
  // Each body runs about a millisecond per sample: the searches differ in speed a hundredfold.
  auto add = [&](std::function<void()> body) { return AddBody(passes, IterationsFor(body, 1e6), body); };
  for (const ScanCase& c : cases) {
    const ScanCase* p = &c;
    bool fFloor = c.lpszNeedleA == kShortNeedleA && !c.fLate;
    Row a = {p, 'A', add([p] { benchkit::KeepAlive(FindTextA(p->lpszA, p->lpszNeedleA)); }),
             add([p] { benchkit::KeepAlive(StrStrA(p->lpszA, p->lpszNeedleA)); }),
             add([p] { benchkit::KeepAlive(strstr(p->lpszA, p->lpszNeedleA)); }),
             fFloor ? add([p] { benchkit::KeepAlive(PlainLengthA(p->lpszA)); }) : SIZE_MAX};
    Row w = {p, 'W', add([p] { benchkit::KeepAlive(FindTextW(p->lpszW, p->lpszNeedleW)); }),
             add([p] { benchkit::KeepAlive(StrStrW(p->lpszW, p->lpszNeedleW)); }),
             add([p] { benchkit::KeepAlive(wcsstr(p->lpszW, p->lpszNeedleW)); }),
             fFloor ? add([p] { benchkit::KeepAlive(PlainLengthW(p->lpszW)); }) : SIZE_MAX};
    rows.push_back(a);
    rows.push_back(w);
  }
  passes.Run(15, 3);
  printf("\nscans of the sample template repeated (median ns of the passes):\n");
  printf("%-36s %12s %12s %12s %12s\n", "text, needle", "FindText", "StrStr", "strstr", "SIMD loop");
  for (const Row& row : rows) {
    std::string what = std::string(1, row.cWidth) + ": " + row.pCase->name;
    printf("%-36s %12.1f %12.1f %12.1f", what.c_str(), passes.Ns(row.iFind).median, passes.Ns(row.iStrStr).median,
           passes.Ns(row.iCrt).median);
    if (row.iPlain != SIZE_MAX) printf(" %12.1f", passes.Ns(row.iPlain).median);
    printf("\n");
  }
  for (const Row& row : rows) {
    std::string measure = std::string("FindText") + row.cWidth + " / best of StrStr" + row.cWidth + ", " +
                          (row.cWidth == 'A' ? "strstr" : "wcsstr") + ", " + row.pCase->name;
    Judge(measure.c_str(), measure.c_str(), passes.RatioToBest(row.iFind, {row.iStrStr, row.iCrt}), 0.5,
          Against::kAnchor);
  }
  for (const Row& row : rows) {
    if (row.iPlain == SIZE_MAX) continue;
    std::string measure = std::string("FindText") + row.cWidth + " / SIMD loop over the same bytes, " + row.pCase->name;
    Judge(measure.c_str(), measure.c_str(), passes.Ratio(row.iFind, row.iPlain), 0, Against::kOther);
  }
  for (const ScanCase& c : cases) {
    _aligned_free(c.lpszA);
    _aligned_free(c.lpszW);
  }
}

}  // namespace

int main() {
  const SYSTEMTIME date = chronale_test::Wednesday14October2015();
  HANDLE hHeap = GetProcessHeap();

  wchar_t* lpszEngine = ReformatSysDateW_P6C(&date, kTemplate);
  wchar_t szPlatform[128];
  PlatformRendering(date, szPlatform, 128);
  printf("engine:   %ls\nplatform: %ls\n", lpszEngine, szPlatform);
  if (wcscmp(lpszEngine, szPlatform) != 0) printf("WARNING: the two renderings differ\n");
  HeapFree(hHeap, 0, lpszEngine);
  printf("\n");

  SampleTemplate(date, hHeap);
  Repetitions(date, hHeap);
  Scans();
  return 0;
}
