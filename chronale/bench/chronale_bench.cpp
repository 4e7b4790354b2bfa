// Rendering one date through the template engine, beside its floor (the heap calls and
// calendar look-ups the engine must make for the template, and nothing else), beside the
// platform's own date and time formatting, and for templates of 1, 4 and 16 repetitions.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "benchkit/benchkit.h"
#include "chronale.h"
#include "tests/sample_date.h"
#include "twinery1.h"

namespace {

const wchar_t kTemplate[] = L"^WWWW, ^MMMM ^D, ^YYYY ^hh:^mm:^ss.^ttt";

// One filled row of the engine for this template: the bytes of the value's text and of the
// text after its replacement.
struct RowStep {
  SIZE_T cbValue;
  SIZE_T cbText;
};

// The searches and replacements the engine asks of Twinery1 for a template: every row's
// token against the text current at that row, and each found row's replacement.
struct SearchWork {
  std::vector<std::wstring> texts;   // the text each row is searched in
  std::vector<std::wstring> tokens;  // the row's token
  std::vector<std::wstring> values;  // the value when the row is found, else empty
};

// The rows the engine fills for kTemplate repeated cRepeats times, in table order, with the
// sizes of what each allocates (worked out once, outside the timing).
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
    steps.push_back({(value.size() + 1) * sizeof(wchar_t), (text.size() + 1) * sizeof(wchar_t)});
  }
  return steps;
}

// The engine's prescribed heap calls and look-ups for those steps, and no searching,
// formatting or copying: four zeroed name blocks filled by the calendar, for each row a zeroed
// 1024-byte value block shrunk to the value, the replaced text, the value's and the previous
// text's release; the names' release, the final shrink and the caller's release.
void Floor(HANDLE hHeap, const std::vector<RowStep>& steps) {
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

// The heap calls inside those replacements alone.
void TwineryHeapCalls(HANDLE hHeap, const std::vector<RowStep>& steps) {
  for (const RowStep& step : steps) HeapFree(hHeap, 0, HeapAlloc(hHeap, 0, step.cbText));
}

// The platform's rendering of the same text: long date, 24-hour time, milliseconds.
void PlatformRendering(const SYSTEMTIME& date, wchar_t* lpBuffer, int cchBuffer) {
  int cchDate = GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, L"dddd, MMMM d, yyyy", lpBuffer, cchBuffer);
  lpBuffer[cchDate - 1] = L' ';
  int cchTime = GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &date, L"HH:mm:ss", lpBuffer + cchDate, cchBuffer - cchDate);
  wchar_t* lpMillis = lpBuffer + cchDate + cchTime - 1;
  lpMillis[0] = L'.';
  lpMillis[1] = (wchar_t)(L'0' + date.wMilliseconds / 100);
  lpMillis[2] = (wchar_t)(L'0' + date.wMilliseconds / 10 % 10);
  lpMillis[3] = (wchar_t)(L'0' + date.wMilliseconds % 10);
  lpMillis[4] = 0;
}

double EngineNanos(const SYSTEMTIME& date, const std::wstring& templ, unsigned cIterations) {
  HANDLE hHeap = GetProcessHeap();
  return benchkit::NanosPerIteration(cIterations, 7, [&](unsigned) {
    wchar_t* lpszText = ReformatSysDateW_P6C(&date, templ.c_str());
    benchkit::KeepAlive(lpszText);
    HeapFree(hHeap, 0, lpszText);
  });
}

std::wstring Repeated(unsigned cRepeats) {
  std::wstring templ = kTemplate;
  for (unsigned i = 1; i < cRepeats; ++i) templ += std::wstring(L" ") + kTemplate;
  return templ;
}

}  // namespace

int main() {
  const SYSTEMTIME date = chronale_test::Wednesday14October2015();
  const unsigned cIterations = 20000;
  HANDLE hHeap = GetProcessHeap();

  wchar_t* lpszEngine = ReformatSysDateW_P6C(&date, kTemplate);
  wchar_t szPlatform[128];
  PlatformRendering(date, szPlatform, 128);
  printf("engine:   %ls\nplatform: %ls\n", lpszEngine, szPlatform);
  if (wcscmp(lpszEngine, szPlatform) != 0) printf("WARNING: the two renderings differ\n");
  HeapFree(hHeap, 0, lpszEngine);

  SearchWork work;
  std::vector<RowStep> steps = StepsFor(kTemplate, &work);
  // The engine and its floor are compared pass by pass (the machine's speed drifts); the
  // median ratio is the figure.
  benchkit::Comparison engineVsFloor = benchkit::Compare(
      cIterations, 5, 15,
      [&](unsigned) {
        wchar_t* lpszText = ReformatSysDateW_P6C(&date, kTemplate);
        benchkit::KeepAlive(lpszText);
        HeapFree(hHeap, 0, lpszText);
      },
      [&](unsigned) { Floor(hHeap, steps); });
  double nsEngine = engineVsFloor.nsMeasured;
  double nsFloor = engineVsFloor.nsFloor;
  double nsPlatform = benchkit::NanosPerIteration(cIterations, 7, [&](unsigned) {
    PlatformRendering(date, szPlatform, 128);
    benchkit::KeepAlive(szPlatform[0]);
  });

  printf("\n%u rows filled, %u heap calls in the floor\n", (unsigned)steps.size(),
         (unsigned)(4 + 5 * steps.size() - 1 + 4 + 1 + 1));
  benchkit::Report("ReformatSysDateW_P6C (and the caller's HeapFree)", nsEngine);
  benchkit::Report("floor: prescribed heap calls and calendar look-ups", nsFloor);
  benchkit::Report("GetDateFormatW + GetTimeFormatW + milliseconds", nsPlatform);
  benchkit::ReportComparison("engine / floor, median of passes", engineVsFloor, 1.25);

  // Where the time above the floor goes: Twinery1's searching and replacing (their own work,
  // less the replacements' heap calls, which the floor holds) and what is left for Chronale.
  double nsTwinery = benchkit::NanosPerIteration(cIterations, 7, [&](unsigned) { TwineryWork(hHeap, work); });
  double nsTwineryHeap = benchkit::NanosPerIteration(cIterations, 7, [&](unsigned) { TwineryHeapCalls(hHeap, steps); });
  double nsSearching = nsTwinery - nsTwineryHeap;
  benchkit::Report("Twinery1: 15 searches, 8 replacements, less their heap calls", nsSearching);
  benchkit::Report("left for Chronale's own code (engine - floor - Twinery1)", nsEngine - nsFloor - nsSearching);
  printf("%-60s %10.3f\n", "floor + Twinery1's work, / floor (best reachable ratio)", (nsFloor + nsSearching) / nsFloor);
  printf("%-60s %10.3f\n", "engine / platform", nsEngine / nsPlatform);

  printf("\nrepetitions of the template in one template:\n");
  double nsByRepeats[3];
  const unsigned kRepeats[3] = {1, 4, 16};
  for (int i = 0; i < 3; ++i) {
    std::wstring templ = Repeated(kRepeats[i]);
    nsByRepeats[i] = EngineNanos(date, templ, cIterations / kRepeats[i] + 1);
    char szWhat[80];
    sprintf(szWhat, "%2u repetition(s), %3u characters", kRepeats[i], (unsigned)templ.size());
    benchkit::Report(szWhat, nsByRepeats[i]);
  }
  double nsPerRepeatLow = (nsByRepeats[1] - nsByRepeats[0]) / 3.0;
  double nsPerRepeatHigh = (nsByRepeats[2] - nsByRepeats[1]) / 12.0;
  printf("%-60s %10.2f ns\n", "added cost per repetition, 1 to 4", nsPerRepeatLow);
  printf("%-60s %10.2f ns\n", "added cost per repetition, 4 to 16", nsPerRepeatHigh);
  printf("%-60s %10.3f  (1.0 is linear; far above 1 would be worse than linear)\n",
         "ratio of the two", nsPerRepeatHigh / nsPerRepeatLow);
  printf("%-60s %10.3f  (16 x for 16 repetitions if cost were all per character)\n",
         "cost of 16 / cost of 1", nsByRepeats[2] / nsByRepeats[0]);
  return 0;
}
