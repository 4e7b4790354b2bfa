// What a time stamp costs: Chronale's rendering alone, then Nameplate32's FormatSystemTime
// (adds the template fetch and the registration with Reclaimer32), then FormatCurrentTime
// (adds the clock and the conversion to local time).
#include <windows.h>

#include <cstdio>

#include "benchkit/benchkit.h"
#include "chronale.h"
#include "nameplate32.h"

int main() {
  const unsigned kIterations = 20000;
  const unsigned kRounds = 3;
  const DWORD kFormat = 8;
  SYSTEMTIME fixed = {2015, 10, 3, 14, 9, 5, 3, 7};

  // The first stamp loads the format-strings library; its handle serves the template fetch.
  if (NMPL_FormatSystemTime(kFormat, &fixed) == nullptr) {
    std::printf("no time stamp: the format-strings library cannot be loaded\n");
    return 1;
  }
  LPCWSTR lpszTemplate = NMPL_GetUnicodeStringPointer(LoadFormatStringLibrary_P6C(), kFormat, nullptr);

  double renderNs = benchkit::NanosPerIteration(kIterations, kRounds, [&](unsigned) {
    LPWSTR lpszText = ReformatSysDateW_P6C(&fixed, lpszTemplate);
    benchkit::KeepAlive(lpszText);
    if (lpszText && *lpszText) HeapFree(GetProcessHeap(), 0, lpszText);
  });
  double systemNs = benchkit::NanosPerIteration(kIterations, kRounds, [&](unsigned) {
    benchkit::KeepAlive(NMPL_FormatSystemTime(kFormat, &fixed));
  });
  double currentNs = benchkit::NanosPerIteration(kIterations, kRounds, [&](unsigned) {
    benchkit::KeepAlive(NMPL_FormatCurrentTime(kFormat, FALSE));
  });

  double clockNs = benchkit::NanosPerIteration(kIterations, kRounds, [&](unsigned) {
    SYSTEMTIME now;
    GetSystemTime(&now);
    benchkit::KeepAlive(now);
  });
  double zoneNs = benchkit::NanosPerIteration(kIterations, kRounds, [&](unsigned) {
    SYSTEMTIME local;
    SystemTimeToTzSpecificLocalTime(nullptr, &fixed, &local);
    benchkit::KeepAlive(local);
  });

  std::printf("template %lu, %u calls per round, best of %u rounds\n", kFormat, kIterations, kRounds);
  benchkit::Report("ReformatSysDateW_P6C alone (and HeapFree)", renderNs);
  benchkit::Report("_NMPL_FormatSystemTime@8 (+ template fetch, registration)", systemNs);
  benchkit::Report("_NMPL_FormatCurrentTime@8 (+ clock, local time)", currentNs);
  benchkit::Report("  of which GetSystemTime alone", clockNs);
  benchkit::Report("  of which SystemTimeToTzSpecificLocalTime(NULL) alone", zoneNs);
  std::printf("%-60s %10.2f ns\n", "added by fetch and registration", systemNs - renderNs);
  std::printf("%-60s %10.2f ns\n", "added by the clock and the conversion", currentNs - systemNs);
  std::printf("%-60s %10.3f\n", "FormatCurrentTime / ReformatSysDateW_P6C", currentNs / renderNs);
  return 0;
}
