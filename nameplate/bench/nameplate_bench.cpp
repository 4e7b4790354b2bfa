// What a time stamp costs, each step against the one that does less, all four timed in the
// same passes (each pass starts with another):
//   render   Chronale's ReformatSysDateW_P6C alone: the floor;
//   system   _NMPL_FormatSystemTime@8: adds the template fetch and the registration;
//   utc      _NMPL_FormatCurrentTime@8 for UTC: adds the clock;
//   local    _NMPL_FormatCurrentTime@8 for local time: adds the conversion to local time;
// and, to show what the template fetch costs, the platform's LoadStringW of the template alone
// and Nameplate32's fetch, which checks the string's block before LoadStringW reads it.
// A time stamp lives until Reclaimer32's reaper releases it, so the floor's texts stay alive
// too while a pass is timed and are released after it: every body allocates as many blocks.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "benchkit/benchkit.h"
#include "chronale.h"
#include "nameplate32.h"

namespace {

const unsigned kIterations = 6000;
const unsigned kPasses = 21;
const DWORD kFormat = 8;
const SYSTEMTIME kFixed = {2015, 10, 3, 14, 9, 5, 3, 7};

enum Body { kRender, kSystem, kUtc, kLocal, kFetch, kChecked, kBodies };

HMODULE g_hFormatStrings = nullptr;
LPCWSTR g_lpszTemplate = nullptr;
std::vector<LPWSTR> g_Rendered;  // the floor's texts of the running pass

void Run(Body body) {
  switch (body) {
    case kRender:
      for (unsigned i = 0; i < kIterations; ++i) g_Rendered[i] = ReformatSysDateW_P6C(&kFixed, g_lpszTemplate);
      break;
    case kSystem:
      for (unsigned i = 0; i < kIterations; ++i) benchkit::KeepAlive(NMPL_FormatSystemTime(kFormat, &kFixed));
      break;
    case kUtc:
      for (unsigned i = 0; i < kIterations; ++i) benchkit::KeepAlive(NMPL_FormatCurrentTime(kFormat, TRUE));
      break;
    case kLocal:
      for (unsigned i = 0; i < kIterations; ++i) benchkit::KeepAlive(NMPL_FormatCurrentTime(kFormat, FALSE));
      break;
    case kChecked:
      for (unsigned i = 0; i < kIterations; ++i)
        benchkit::KeepAlive(NMPL_GetUnicodeStringPointer(g_hFormatStrings, kFormat, nullptr));
      break;
    default:
      for (unsigned i = 0; i < kIterations; ++i) {
        LPCWSTR lpszTemplate = nullptr;
        benchkit::KeepAlive(LoadStringW(g_hFormatStrings, kFormat, (LPWSTR)&lpszTemplate, 0));
        benchkit::KeepAlive(lpszTemplate);
      }
      break;
  }
}

// Releases the floor's texts after its timing; false when one of them was no text.
bool ReleaseRendered() {
  bool bAllTexts = true;
  for (LPWSTR &lpszText : g_Rendered) {
    bAllTexts &= lpszText != nullptr && *lpszText != L'\0';
    if (lpszText != nullptr && *lpszText != L'\0') HeapFree(GetProcessHeap(), 0, lpszText);
    lpszText = nullptr;
  }
  return bAllTexts;
}

}  // namespace

int main() {
  // The first stamp loads the format-strings library; its handle serves the template fetch.
  if (NMPL_FormatSystemTime(kFormat, &kFixed) == nullptr || NMPL_FormatCurrentTime(kFormat, FALSE) == nullptr) {
    std::printf("no time stamp: the format-strings library cannot be loaded\n");
    return 1;
  }
  g_hFormatStrings = LoadFormatStringLibrary_P6C();
  g_lpszTemplate = NMPL_GetUnicodeStringPointer(g_hFormatStrings, kFormat, nullptr);
  g_Rendered.assign(kIterations, nullptr);

  benchkit::Passes passes;
  passes.ns.assign(kBodies, std::vector<double>(kPasses));
  for (unsigned p = 0; p < kPasses; ++p) {
    for (int k = 0; k < kBodies; ++k) {
      Body body = (Body)((p + k) % kBodies);
      LARGE_INTEGER start, stop;
      QueryPerformanceCounter(&start);
      Run(body);
      QueryPerformanceCounter(&stop);
      passes.ns[body][p] = benchkit::Seconds(stop.QuadPart - start.QuadPart) * 1e9 / kIterations;
      if (body == kRender && !ReleaseRendered()) {
        std::printf("ReformatSysDateW_P6C failed: error %lu\n", GetLastError());
        return 1;
      }
    }
  }

  std::printf("template %lu, %u calls per body and pass, %u passes, medians:\n", kFormat, kIterations, kPasses);
  const char *names[kBodies] = {
      "ReformatSysDateW_P6C alone (floor)",
      "_NMPL_FormatSystemTime@8 (+ template fetch, registration)",
      "_NMPL_FormatCurrentTime@8, UTC (+ clock)",
      "_NMPL_FormatCurrentTime@8, local time (+ conversion)",
      "  of which: LoadStringW of the template alone",
      "  of which: the template fetch, its block checked first",
  };
  for (int b = 0; b < kBodies; ++b) std::printf("  %-60s %9.1f ns\n", names[b], passes.MedianNs(b));

  // Nameplate32 adds to a rendering of about 4.3 us the template's LoadStringW (about 0.19 us
  // under Wine, the last row) and one registration (about 30 ns in reclaimer_bench): about
  // 5 %, and as much again for the machine's noise.
  benchkit::Result("Nameplate32 FormatSystemTime / Chronale rendering alone", passes.Ratio(kSystem, kRender), 1.10);
  // The clock, GetSystemTime, costs about 0.2 us under Wine: about 4 % of the stamp, and as
  // much again for the noise.
  benchkit::Result("Nameplate32 FormatCurrentTime UTC / FormatSystemTime", passes.Ratio(kUtc, kSystem), 1.10);
  // The conversion to local time is the platform's SystemTimeToTzSpecificLocalTime, called
  // once per stamp as it must be; Nameplate32 adds nothing to it, so no goal.
  benchkit::Result("Nameplate32 FormatCurrentTime local / UTC", passes.Ratio(kLocal, kUtc), 0);
  return 0;
}
