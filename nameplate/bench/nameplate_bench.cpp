// What a time stamp costs, each step against the one that does less, all four timed in the
// same passes (each pass starts with another):
//   render   Chronale's ReformatSysDateW_P6C alone: the floor;
//   system   _NMPL_FormatSystemTime@8: adds the template fetch and the registration;
//   utc      _NMPL_FormatCurrentTime@8 for UTC: adds the clock;
//   local    _NMPL_FormatCurrentTime@8 for local time: adds the conversion to local time;
// and, to show what each step costs, the platform's LoadStringW of the template alone,
// Nameplate32's fetch, which checks the string's block before LoadStringW reads it, a
// registration with Reclaimer32 (of a null block, whose release is none) into the same table
// as the stamps', and the clock, GetSystemTime, alone.
// A time stamp lives until Reclaimer32's reaper releases it, so the floor's texts stay alive
// too while a pass is timed and are released after it: every body allocates as many blocks.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "benchkit/benchkit.h"
#include "chronale.h"
#include "nameplate32.h"
#include "reclaimer32.h"

namespace {

const unsigned kIterations = 6000;
const unsigned kPasses = 21;
const DWORD kFormat = 8;
const SYSTEMTIME kFixed = {2015, 10, 3, 14, 9, 5, 3, 7};

enum Body { kRender, kSystem, kUtc, kLocal, kFetch, kChecked, kRegister, kClock, kBodies };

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
    case kRegister:
      for (unsigned i = 0; i < kIterations; ++i)
        benchkit::KeepAlive(RC_Register_Default_Process_Heap_Ptr_Unprotected(nullptr));
      break;
    case kClock:
      for (unsigned i = 0; i < kIterations; ++i) {
        SYSTEMTIME now;
        GetSystemTime(&now);
        benchkit::KeepAlive(now.wMilliseconds);
      }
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
  bool bRendered = true;
  for (int b = 0; b < kBodies; ++b)
    passes.AddTimed([b, &bRendered] {
      LARGE_INTEGER start = benchkit::Now();
      Run((Body)b);
      double ns = benchkit::NanosSince(start) / kIterations;
      if (b == kRender) bRendered &= ReleaseRendered();
      return ns;
    });
  passes.Run(kPasses);
  if (!bRendered) {
    std::printf("ReformatSysDateW_P6C failed: error %lu\n", GetLastError());
    return 1;
  }

  std::printf("template %lu, %u calls per body and pass, %u passes, medians and spread:\n", kFormat, kIterations, kPasses);
  const char *names[kBodies] = {
      "ReformatSysDateW_P6C alone (floor)",
      "_NMPL_FormatSystemTime@8 (+ template fetch, registration)",
      "_NMPL_FormatCurrentTime@8, UTC (+ clock)",
      "_NMPL_FormatCurrentTime@8, local time (+ conversion)",
      "  of which: LoadStringW of the template alone",
      "  of which: the template fetch, its block checked first",
      "  of which: a registration with Reclaimer32 alone",
      "  of which: GetSystemTime alone",
  };
  for (int b = 0; b < kBodies; ++b) benchkit::PrintNanos(names[b], passes.Ns(b));

  using benchkit::Against;
  // Nameplate32 adds to a rendering the template's LoadStringW and one registration with
  // Reclaimer32 (the rows above).
  benchkit::Judge("FormatSystemTime / rendering alone", "Nameplate32 FormatSystemTime / Chronale rendering alone",
                  passes.Ratio(kSystem, kRender), 1.05, Against::kFloor);
  // The clock, GetSystemTime (the row above), is all that UTC adds.
  benchkit::Judge("FormatCurrentTime UTC / FormatSystemTime", "Nameplate32 FormatCurrentTime UTC / FormatSystemTime",
                  passes.Ratio(kUtc, kSystem), 1.05, Against::kFloor);
  // The conversion to local time is the platform's SystemTimeToTzSpecificLocalTime, called
  // once per stamp as it must be; Nameplate32 adds nothing to it, so no goal.
  benchkit::Judge("FormatCurrentTime local / UTC", "Nameplate32 FormatCurrentTime local / UTC",
                  passes.Ratio(kLocal, kUtc), 0, Against::kFloor);
  return 0;
}
