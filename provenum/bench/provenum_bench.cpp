// Provenum's run time against the number of registered providers: the shipped program, run as
// a child process against a private provider set of the tdh stand-in, with the stand-in's list
// kept from the sizing call to the filling call (cached) and with that switched off
// (TDHSTANDIN_CACHE=0, uncached), beside the registry reads that no lister can avoid: one
// enumeration and one value read per provider, made here in the same passes. The three take
// turns pass by pass (benchkit::Passes); each figure is the median of the passes' ratios.
// Keeping the list spares the second of the two readings that a run makes, so cached /
// uncached cannot fall below one half; the whole run against the reads is what the program,
// the process and the stand-in add to the registry's own cost.
#include <windows.h>

#include <cstdio>
#include <string>

#include "benchkit/benchkit.h"
#include "provider_fixture.h"
#include "testkit/child_process.h"
#include "testkit/testkit.h"

namespace {

const double kGoalVsReads = 1.30;       // cached run / the registry reads, at 10k providers
const double kGoalVsUncached = 0.55;    // cached run / uncached run, at 10k providers

enum class Series { Cached, Uncached, Reads };

const char *NameOf(Series series) {
  return series == Series::Cached ? "cached" : series == Series::Uncached ? "uncached" : "registry reads";
}

// One complete run of Provenum.exe; stops the benchmark when the run is not a complete
// listing of cProviders providers.
void RunProvenum(bool bCached, unsigned cProviders) {
  SetEnvironmentVariableW(L"TDHSTANDIN_CACHE", bCached ? nullptr : L"0");
  testkit::ChildRun run = testkit::RunChild(L"\"" + testkit::BinFile(L"Provenum.exe") + L"\"", 600000);
  SetEnvironmentVariableW(L"TDHSTANDIN_CACHE", nullptr);
  std::string summary = "There are " + std::to_string(cProviders) + " registered providers;";
  if (!run.finished || run.exitCode != 0 || run.output.find(summary) == std::string::npos) {
    std::fprintf(stderr, "provenum_bench: the %s run at %u providers failed (exit %lu, error %lu)\n",
                 bCached ? "cached" : "uncached", cProviders, run.exitCode, run.lastError);
    ExitProcess(1);
  }
}

// The reads a list of the set needs at the least: each subkey of both keys enumerated once and
// its default value read once (which opens and closes the subkey). Stops the benchmark when it
// does not find cProviders providers.
void ReadRegistry(const std::wstring &strRoot, unsigned cProviders) {
  unsigned cFound = 0;
  for (const wchar_t *lpszKey : {L"\\Publishers", L"\\MofProviders"}) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (strRoot + lpszKey).c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) continue;
    for (DWORD dwIndex = 0;; ++dwIndex) {
      wchar_t wszName[256], wszValue[256];
      DWORD cchName = ARRAYSIZE(wszName), cbValue = sizeof wszValue;
      if (RegEnumKeyExW(hKey, dwIndex, wszName, &cchName, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      if (RegGetValueW(hKey, wszName, nullptr, RRF_RT_REG_SZ, nullptr, wszValue, &cbValue) == ERROR_SUCCESS) ++cFound;
    }
    RegCloseKey(hKey);
  }
  if (cFound != cProviders) {
    std::fprintf(stderr, "provenum_bench: the registry reads found %u of %u providers\n", cFound, cProviders);
    ExitProcess(1);
  }
}

// Registers providers until the set holds cProviders, a quarter of them MOF providers.
bool GrowSet(tdhfixture::ProviderSet &set, unsigned &cAdded, unsigned cProviders) {
  for (; cAdded < cProviders; ++cAdded) {
    if (!set.Add(tdhfixture::NumberedGuid(0xC1, cAdded), L"Benchmark-Provider-" + std::to_wstring(cAdded),
                 cAdded % 4 == 0)) {
      std::fprintf(stderr, "provenum_bench: cannot register provider %u\n", cAdded);
      return false;
    }
  }
  return true;
}

struct Step {
  unsigned cProviders;
  unsigned cPasses;
};

// One sample of a series at cProviders providers.
void RunOnce(Series series, const tdhfixture::ProviderSet &set, unsigned cProviders) {
  if (series == Series::Reads)
    ReadRegistry(set.Root(), cProviders);
  else
    RunProvenum(series == Series::Cached, cProviders);
}

}  // namespace

int main() {
  const Step steps[] = {{100, 5}, {1000, 5}, {3000, 5}, {10000, 11}};
  const Series series[] = {Series::Cached, Series::Uncached, Series::Reads};
  tdhfixture::ProviderSet set;  // points the children's stand-in at it (TDHSTANDIN_ROOT)
  unsigned cAdded = 0;
  benchkit::Spread vsReads, vsUncached;
  std::printf("%-10s %12s %12s %12s %10s %10s\n", "providers", "cached s", "uncached s", "reads s", "c/reads",
              "c/unc");
  for (const Step &step : steps) {
    if (!GrowSet(set, cAdded, step.cProviders)) return 1;
    if (&step == steps) {  // brings the programs' files in
      for (Series s : series) RunOnce(s, set, step.cProviders);
    }
    benchkit::Passes passes;
    for (Series s : series)
      passes.AddTimed([&set, &step, s] { return benchkit::NanosPerIteration(1, [&] { RunOnce(s, set, step.cProviders); }); });
    passes.Run(step.cPasses);
    auto seconds = [&](size_t i) { return passes.MedianNs(i) / 1e9; };
    vsReads = passes.Ratio(0, 2);
    vsUncached = passes.Ratio(0, 1);
    std::printf("%-10u %12.3f %12.3f %12.3f %10.3f %10.3f\n", step.cProviders, seconds(0), seconds(1), seconds(2),
                vsReads.median, vsUncached.median);
    for (size_t i = 0; i < ARRAYSIZE(series); ++i)
      benchkit::Point("provenum_providers", NameOf(series[i]), step.cProviders, seconds(i));
  }
  benchkit::Judge("Provenum at 10k providers, whole run / unavoidable registry reads",
                  "Provenum at 10k providers, cached run / registry reads", vsReads, kGoalVsReads,
                  benchkit::Against::kFloor);
  benchkit::Judge("Provenum at 10k providers, cached run / uncached run",
                  "Provenum at 10k providers, cached / uncached", vsUncached, kGoalVsUncached,
                  benchkit::Against::kOther);
  return 0;
}
